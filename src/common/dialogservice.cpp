#include "dialogservice.h"

DialogService::~DialogService() = default;
