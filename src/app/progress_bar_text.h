// The text inside the progress bar.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// "37.2% · 2.10MiB/s · ETA 00:15" while a download runs, with the parts yt-dlp does not know
// left out; the percentage alone once the download has ended; nothing before the first figure,
// so an idle bar is blank. eta_label is the catalogue's word for the time left. item names the
// item of a list being downloaded ("item 3 of 20"), shown first while the download runs.
std::string progress_bar_text(float fraction, bool running, std::string_view speed,
                              std::string_view eta, std::string_view eta_label,
                              std::string_view item = {});

}  // namespace korvane
