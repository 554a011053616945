// The API header compiles on its own, as C++.
#include "max_api.h"
