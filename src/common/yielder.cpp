/*
 * Defines the yield hook's virtual destructor out of line; nothing else here.
 */
#include "common/yielder.h"

Yielder::~Yielder() = default;
