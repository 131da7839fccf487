/*
 * Defines the dialog interface's virtual destructor out of line, its only code here.
 */
#include "common/dialogservice.h"

DialogService::~DialogService() = default;
