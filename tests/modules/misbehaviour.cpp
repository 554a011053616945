// Which misbehaving module this is: its build gives the class name, WHEN and DOES.
#include "misbehaving.h"

const misbehaviour this_module{CLASS_NAME, WHEN, DOES};
