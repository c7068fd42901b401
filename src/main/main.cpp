// korvane: downloads a video from a web address by driving yt-dlp.
#include "main/program.h"

int main() {
    return korvane::run_program();
}
