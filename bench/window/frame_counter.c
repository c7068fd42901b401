/* Preloaded into the real window by frames_cpu.py: counts buffer swaps, one per frame drawn,
   and keeps the count in the file named by KORVANE_FRAME_COUNT. Not part of the program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct GLFWwindow GLFWwindow;

void glfwSwapBuffers(GLFWwindow* window) {
    static void (*real)(GLFWwindow*);
    static int fd = -2;
    static unsigned long frames;
    if (!real) real = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    if (fd == -2) {
        const char* path = getenv("KORVANE_FRAME_COUNT");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    real(window);
    if (fd >= 0) {
        char text[32];
        const int n = snprintf(text, sizeof text, "%20lu\n", ++frames);
        pwrite(fd, text, (size_t)n, 0);
    }
}
