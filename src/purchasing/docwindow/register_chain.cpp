// Placeholder until the purchase-chain windows are built.
void RegisterPurchaseChainForms() {}
