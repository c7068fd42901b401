// korvane: downloads a video from a web address by driving yt-dlp.
#include "main/program.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
    return korvane::run_program({}, korvane::program_arguments(argc, argv));
}
