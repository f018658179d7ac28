#pragma once

namespace vellomar {

// The start-up entry that names the system and the browser version: two lines, "OS Info: "
// and "IE Info: Ver=", read from the local machine's registry. Missing values stay empty.
void LogSystemInfo();

}  // namespace vellomar
