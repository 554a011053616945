// What one misbehaving module does, and when: each module's build names it (misbehaviour.cpp).
#pragma once

struct misbehaviour {
    const char* name;  // the class, named after the module
    const char* when;  // load, create or bang
    const char* does;  // fork, forkexec, daemon, killparent, hang, hog, flood or chatter
};

extern const misbehaviour this_module;
