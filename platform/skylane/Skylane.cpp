#include "Skylane.h"

int getCurConnectedWifi(char *, int *, int *) { return -1; }
