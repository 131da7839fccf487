#include "yielder.h"

Yielder::~Yielder() = default;
