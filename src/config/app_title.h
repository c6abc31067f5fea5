/*
 * Holds the application's title in one constant for its includers.
 */
#pragma once

namespace mlv::config {

inline constexpr const char* app_title = "Marlevo HRMS Attendance Sync";

}  // namespace mlv::config
