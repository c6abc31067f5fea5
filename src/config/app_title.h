#pragma once

namespace mlv::config {

inline constexpr const char* app_title = "Marlevo HRMS Attendance Sync";
// The Windows service that syncs with nobody logged on (the installer registers it).
inline constexpr const char* service_name = "MarlevoSync";

}  // namespace mlv::config
