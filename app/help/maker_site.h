#pragma once

// The maker's web site, whose pages the about, welcome and help windows open in the desktop's
// browser. The domain is a reserved one, the same as the settings' organisation domain.

namespace marquelle::app::help {

inline constexpr char kMakerSiteHost[] = "brenwick-labs.example";
inline constexpr char kMakerSiteAddress[] = "https://brenwick-labs.example";

}  // namespace marquelle::app::help
