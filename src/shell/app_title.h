/*
 * Defines the title that background mode prints when it starts.
 */
#pragma once

namespace mlv::shell {

inline constexpr const char* app_title = "Marlevo HRMS Attendance Sync";

}  // namespace mlv::shell
