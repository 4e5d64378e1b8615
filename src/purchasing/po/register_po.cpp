// Placeholder until the three-tier purchase order window is built.
void RegisterPurchaseOrderForms() {}
