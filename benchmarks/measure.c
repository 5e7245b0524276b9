/* Runs one command and tells what it alone cost: the CPU time (user + system) and the peak
 * resident memory of the child, as wait4 gives them.
 *
 *   measure <result file> <command> [arguments...]
 *
 * The command gets this program's standard input, output and error as they are. Its figures go
 * to the result file as one line "<cpu seconds> <peak kilobytes>", and this program exits with
 * the command's exit code (128 + the signal when a signal ended it).
 *
 * Linux counts the memory a process held before its exec in the peak that the exec'd program
 * reports, so the launcher must be small: built statically (cc -O2 -static) its child holds
 * little more than 100 KB before the exec, less than any program it measures, whereas what a
 * dynamically linked launcher's child holds shows as the peak of a small command. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measure <result file> <command> [arguments...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) {
    fprintf(stderr, "measure: fork: %s\n", strerror(errno));
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    fprintf(stderr, "measure: %s: %s\n", argv[2], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      fprintf(stderr, "measure: wait4: %s\n", strerror(errno));
      return 2;
    }
  }
  double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
               (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
  FILE* result = fopen(argv[1], "w");
  if (result == NULL || fprintf(result, "%.3f %ld\n", cpu, usage.ru_maxrss) < 0 ||
      fclose(result) != 0) {
    fprintf(stderr, "measure: %s: %s\n", argv[1], strerror(errno));
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
