/*
 * The plain limit program of bench/run: what the work of a run costs with
 * nothing around it.  It lists one directory, queries the status of each
 * name with THREADS threads (fstatat, following links, as a lookup does),
 * and prints the sum of the regular files' sizes and their count.
 *
 *   limit DIR THREADS
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int dir_fd;
static char **names;
static size_t count;
static atomic_size_t next;

/* Names are handed out a few at a time: one shared counter, touched
   rarely. */
enum { batch = 16 };

struct sum {
  uint64_t bytes;
  uint64_t files;
};

static void *measure(void *out) {
  struct sum mine = {0, 0};
  struct sum *sum = &mine;
  for (;;) {
    size_t first = atomic_fetch_add_explicit(&next, batch, memory_order_relaxed);
    if (first >= count) {
      *(struct sum *)out = mine;
      return NULL;
    }
    size_t end = first + batch < count ? first + batch : count;
    for (size_t i = first; i < end; ++i) {
      struct stat st;
      if (fstatat(dir_fd, names[i], &st, 0) == 0 && S_ISREG(st.st_mode)) {
        sum->bytes += (uint64_t)st.st_size;
        sum->files++;
      }
    }
  }
}

static void list(const char *dir) {
  DIR *d = fdopendir(dup(dir_fd));
  if (d == NULL) {
    perror(dir);
    exit(1);
  }
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  struct dirent *e;
  while ((e = readdir(d)) != NULL) {
    if (e->d_name[0] == '.') continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(e->d_name);
  }
  closedir(d);
}

int main(int argc, char *argv[]) {
  if (argc != 3 || atoi(argv[2]) < 1) {
    fprintf(stderr, "usage: %s DIR THREADS\n", argv[0]);
    return 2;
  }
  dir_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    perror(argv[1]);
    return 1;
  }
  list(argv[1]);
  size_t threads = (size_t)atoi(argv[2]);
  struct sum *sums = calloc(threads, sizeof *sums);
  pthread_t *pool = calloc(threads, sizeof *pool);
  /* The first thread is this one. */
  for (size_t t = 1; t < threads; ++t) pthread_create(&pool[t], NULL, measure, &sums[t]);
  measure(&sums[0]);
  struct sum total = {0, 0};
  for (size_t t = 0; t < threads; ++t) {
    if (t > 0) pthread_join(pool[t], NULL);
    total.bytes += sums[t].bytes;
    total.files += sums[t].files;
  }
  printf("%llu bytes in %llu files\n", (unsigned long long)total.bytes, (unsigned long long)total.files);
  return 0;
}
