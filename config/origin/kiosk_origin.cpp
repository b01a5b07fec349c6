/*
 * The origin comes from a macro that the build must define, otherwise compilation stops.
 */
#include "config/kiosk_origin.h"

#ifndef ZP_KIOSK_ORIGIN
#error "ZP_KIOSK_ORIGIN must be defined by the build"
#endif

namespace config {

const std::string_view KIOSK_ORIGIN = ZP_KIOSK_ORIGIN;

}  // namespace config
