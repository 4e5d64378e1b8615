#pragma once
// Each window family registers its window classes (core/formregistry.h) from one
// function of its own library. The program calls all of them at start-up, before
// the main menu is built; a menu item whose class nobody registered stays disabled.
// (Explicit calls rather than static initialisers: a static library leaves out
// objects that nothing references.)

void RegisterSystemForms();        // src/system
void RegisterMasterdataForms();    // src/masterdata
void RegisterPurchasingForms();    // src/purchasing
void RegisterStockForms();         // src/stock
void RegisterReportsForms();       // src/reports
void RegisterProductionForms();    // src/production
void RegisterFacilitiesForms();    // src/facilities
