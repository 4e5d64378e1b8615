// Placeholder until this window group is built.
void RegisterEngineeringGoodsForms() {}
