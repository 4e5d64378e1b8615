#pragma once
// The document windows' toolbar now lives with their shell (docwindow/doctoolbar.h).
#include "docwindow/doctoolbar.h"
