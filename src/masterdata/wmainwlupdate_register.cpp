// Placeholder until this window group is built.
void RegisterGoodsBatchUpdate() {}
