/* A fault shim for tests, loaded into a run of the binary with LD_PRELOAD:
 * it makes the Nth call of a chosen C library function fail with a chosen
 * error number, or holds the process with SIGSTOP just before that call so
 * that a test can act meanwhile and then let it go on with SIGCONT.  It is
 * built for the tests only and is never part of the program.
 *
 * Configured by the environment variable QUORVEX_FAULTS:
 *
 *   QUORVEX_FAULTS=RULE[,RULE...]
 *   RULE   = CALL[@TEXT]:N:ACTION
 *
 * CALL     the function whose calls the rule counts:
 *            pread, pwrite, read, write  (also their 64-bit forms)
 *            readdir                     (also readdir64)
 *            open                        (open, openat and their forms)
 *            stat, lstat, fstat, fstatat (also their 64-bit forms)
 *            unlink                      (unlink and unlinkat)
 *            rename                      (rename, renameat and renameat2)
 *            getdents64, flock, fsync, fchown, fchmod
 * @TEXT    optional: only calls whose path holds TEXT are counted.  The
 *          path is the one passed (open, stat, lstat, unlink; for rename
 *          the one renamed), that of the open
 *          file or directory (pread, pwrite, read, write, fstat, readdir,
 *          getdents64, flock, fsync, fchown, fchmod),
 *          or for a relative name passed with a directory (fstatat, openat,
 *          unlinkat, renameat, renameat2) the directory's path, "/" and the name.
 *          TEXT cannot hold "," or ":".
 * N        which counted call the action hits: 1 for the first.  Every
 *          rule counts on its own, from the start of the process.
 * ACTION   an error name (EIO, ENOSPC, EMFILE, ENFILE, EACCES, EPERM,
 *          ENOMEM, EFBIG, EROFS, EDQUOT, ESTALE, EINTR, EAGAIN, ENOENT,
 *          ENOTDIR, ELOOP, EBADF, EINVAL) or an error number: the call is
 *          not made and fails with that error (-1, or NULL for readdir);
 *          "short": a write or read is made for half its bytes (at least
 *          one) and returns that count;
 *          "slow": that call and every counted call after it waits one
 *          millisecond before it is made, as on slow storage;
 *          "stop": the process stops itself with SIGSTOP just before the
 *          call, which is then made as usual once it is continued;
 *          "count": nothing is done, the calls are only counted.
 *
 * With QUORVEX_FAULT_COUNTS=FILE the shim writes, when the process exits,
 * one line for each rule into FILE: the rule's CALL[@TEXT], a blank and
 * how many calls it counted.  A test runs once with counting rules and
 * then fails each call it counted, one run at a time.
 *
 * Example: QUORVEX_FAULTS=pread@LIST.TXT:3:EIO,fstatat@FILES/B.TXT:1:EACCES
 * A rule the shim cannot read is reported on standard error and ignored.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum call {
  c_pread, c_pwrite, c_read, c_write, c_readdir, c_open, c_stat, c_lstat, c_fstat, c_fstatat, c_unlink, c_rename,
  c_getdents64, c_flock, c_fsync, c_fchown, c_fchmod, c_none
};

static const char *const call_names[] = {"pread",  "pwrite",  "read",   "write",      "readdir", "open",
                                         "stat",   "lstat",   "fstat",  "fstatat",    "unlink",  "rename",
                                         "getdents64", "flock", "fsync", "fchown", "fchmod"};

enum { act_error, act_short, act_stop, act_slow, act_count };

struct rule {
  enum call call;
  char spelled[300];  /* CALL[@TEXT] as the rule gave it */
  char text[256];
  long nth;
  int action;
  int error;
  long count;
};

#define max_rules 64
static struct rule rules[max_rules];
static int rule_count;

struct error_name {
  const char *name;
  int value;
};

static const struct error_name error_names[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE},   {"EACCES", EACCES},
    {"EPERM", EPERM},   {"ENOMEM", ENOMEM}, {"EFBIG", EFBIG},   {"EROFS", EROFS},     {"EDQUOT", EDQUOT},
    {"ESTALE", ESTALE}, {"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"ENOENT", ENOENT},   {"ENOTDIR", ENOTDIR},
    {"ELOOP", ELOOP},   {"EBADF", EBADF},   {"EINVAL", EINVAL},
};

static enum call call_of(const char *name, size_t n) {
  for (int c = 0; c < c_none; ++c) {
    if (strlen(call_names[c]) == n && strncmp(call_names[c], name, n) == 0) return (enum call)c;
  }
  return c_none;
}

static int parse_action(const char *text, struct rule *r) {
  if (strcmp(text, "slow") == 0) {
    r->action = act_slow;
    return 1;
  }
  if (strcmp(text, "stop") == 0) {
    r->action = act_stop;
    return 1;
  }
  if (strcmp(text, "short") == 0) {
    r->action = act_short;
    return 1;
  }
  if (strcmp(text, "count") == 0) {
    r->action = act_count;
    return 1;
  }
  r->action = act_error;
  for (size_t i = 0; i < sizeof error_names / sizeof error_names[0]; ++i) {
    if (strcmp(text, error_names[i].name) == 0) {
      r->error = error_names[i].value;
      return 1;
    }
  }
  char *end;
  long value = strtol(text, &end, 10);
  r->error = (int)value;
  return *text != '\0' && *end == '\0' && value > 0;
}

/* One rule from text of the form CALL[@TEXT]:N:ACTION. */
static int parse_rule(char *text, struct rule *r) {
  char *first = strchr(text, ':');
  char *second = first ? strchr(first + 1, ':') : NULL;
  if (!second) return 0;
  *first = *second = '\0';
  snprintf(r->spelled, sizeof r->spelled, "%s", text);
  char *at = strchr(text, '@');
  size_t name_length = at ? (size_t)(at - text) : strlen(text);
  r->call = call_of(text, name_length);
  if (r->call == c_none) return 0;
  if (at) {
    if (strlen(at + 1) >= sizeof r->text) return 0;
    strcpy(r->text, at + 1);
  }
  char *end;
  r->nth = strtol(first + 1, &end, 10);
  if (*end != '\0' || r->nth < 1) return 0;
  return parse_action(second + 1, r);
}

__attribute__((constructor)) static void read_rules(void) {
  const char *wanted = getenv("QUORVEX_FAULTS");
  if (!wanted) return;
  char *copy = strdup(wanted);
  char *save = NULL;
  for (char *item = strtok_r(copy, ",", &save); item; item = strtok_r(NULL, ",", &save)) {
    struct rule r;
    memset(&r, 0, sizeof r);
    char kept[512];
    snprintf(kept, sizeof kept, "%s", item);
    if (rule_count < max_rules && parse_rule(item, &r)) {
      rules[rule_count++] = r;
    } else {
      fprintf(stderr, "fault shim: rule ignored: %s\n", kept);
    }
  }
  free(copy);
}

/* The counts of every rule, for QUORVEX_FAULT_COUNTS.  They are taken
 * before the file is opened, whose own calls are not the run's. */
__attribute__((destructor)) static void write_counts(void) {
  const char *path = getenv("QUORVEX_FAULT_COUNTS");
  if (!path) return;
  long counts[max_rules];
  for (int i = 0; i < rule_count; ++i) counts[i] = __atomic_load_n(&rules[i].count, __ATOMIC_SEQ_CST);
  FILE *out = fopen(path, "w");
  if (!out) return;
  for (int i = 0; i < rule_count; ++i) fprintf(out, "%s %ld\n", rules[i].spelled, counts[i]);
  fclose(out);
}

static void path_of_fd(int fd, char *out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  out[n > 0 ? (size_t)n : 0] = '\0';
}

/* The directory a call of the *at family names path in: none for an
 * absolute path. */
static int at_dir(int dirfd, const char *path) { return path[0] == '/' ? AT_FDCWD : dirfd; }

/* Counts the call for every rule it matches; returns the first rule that
 * it hits, or NULL.  The call's path is path, or else that of fd with name
 * behind it; it is worked out only when a rule asks for it. */
static struct rule *hit(enum call call, const char *path, int fd, const char *name) {
  char buf[4096];
  int have_path = 0;
  struct rule *found = NULL;
  for (int i = 0; i < rule_count; ++i) {
    struct rule *r = &rules[i];
    if (r->call != call) continue;
    if (r->text[0] != '\0') {
      if (!path && !have_path) {
        buf[0] = '\0';
        if (fd != AT_FDCWD) path_of_fd(fd, buf, sizeof buf);
        if (name) {
          if (buf[0] != '\0') strncat(buf, "/", sizeof buf - strlen(buf) - 1);
          strncat(buf, name, sizeof buf - strlen(buf) - 1);
        }
        have_path = 1;
      }
      if (!strstr(path ? path : buf, r->text)) continue;
    }
    const long count = __atomic_add_fetch(&r->count, 1, __ATOMIC_SEQ_CST);
    if (r->action == act_count || found) continue;
    if (count == r->nth || (r->action == act_slow && count > r->nth)) found = r;
  }
  return found;
}

/* Applies the rule's action before the call: nonzero when the call is to
 * fail with errno set. */
static int fails(struct rule *r) {
  if (!r) return 0;
  if (r->action == act_stop) {
    raise(SIGSTOP);
    return 0;
  }
  if (r->action == act_slow) {
    const struct timespec wait = {0, 1000000};
    nanosleep(&wait, NULL);
    return 0;
  }
  if (r->action == act_error) {
    errno = r->error;
    return 1;
  }
  return 0;
}

static size_t shortened(struct rule *r, size_t n) {
  return r && r->action == act_short && n > 1 ? n / 2 : n;
}

#define REAL(name)                      \
  static __typeof__(&name) real_##name; \
  if (!real_##name) *(void **)(&real_##name) = dlsym(RTLD_NEXT, #name)

#define IO_AT(name, call, buf_type)                            \
  ssize_t name(int fd, buf_type buf, size_t n, off_t offset) { \
    REAL(name);                                                \
    struct rule *r = hit(call, NULL, fd, NULL);                \
    if (fails(r)) return -1;                                   \
    return real_##name(fd, buf, shortened(r, n), offset);      \
  }

#define IO(name, call, buf_type)                  \
  ssize_t name(int fd, buf_type buf, size_t n) {  \
    REAL(name);                                   \
    struct rule *r = hit(call, NULL, fd, NULL);   \
    if (fails(r)) return -1;                      \
    return real_##name(fd, buf, shortened(r, n)); \
  }

IO_AT(pread, c_pread, void *)
IO_AT(pread64, c_pread, void *)
IO_AT(pwrite, c_pwrite, const void *)
IO_AT(pwrite64, c_pwrite, const void *)
IO(read, c_read, void *)
IO(write, c_write, const void *)

#define READDIR(name, entry_type)                                   \
  struct entry_type *name(DIR *dir) {                               \
    REAL(name);                                                     \
    if (fails(hit(c_readdir, NULL, dirfd(dir), NULL))) return NULL; \
    return real_##name(dir);                                        \
  }

READDIR(readdir, dirent)
READDIR(readdir64, dirent64)

#define STAT_PATH(name, call, stat_type)                   \
  int name(const char *path, struct stat_type *st) {       \
    REAL(name);                                            \
    if (fails(hit(call, path, AT_FDCWD, NULL))) return -1; \
    return real_##name(path, st);                          \
  }

STAT_PATH(stat, c_stat, stat)
STAT_PATH(stat64, c_stat, stat64)
STAT_PATH(lstat, c_lstat, stat)
STAT_PATH(lstat64, c_lstat, stat64)

#define FSTAT(name, stat_type)                          \
  int name(int fd, struct stat_type *st) {              \
    REAL(name);                                         \
    if (fails(hit(c_fstat, NULL, fd, NULL))) return -1; \
    return real_##name(fd, st);                         \
  }

FSTAT(fstat, stat)
FSTAT(fstat64, stat64)

#define FSTATAT(name, stat_type)                                           \
  int name(int dirfd, const char *path, struct stat_type *st, int flags) { \
    REAL(name);                                                            \
    if (fails(hit(c_fstatat, NULL, dirfd, path))) return -1;               \
    return real_##name(dirfd, path, st, flags);                            \
  }

FSTATAT(fstatat, stat)
FSTATAT(fstatat64, stat64)

/* The mode argument is there only when the flags create a file. */
#define MODE_ARG(flags)                                            \
  mode_t mode = 0;                                                 \
  if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) { \
    va_list args;                                                  \
    va_start(args, flags);                                         \
    mode = (mode_t)va_arg(args, int);                              \
    va_end(args);                                                  \
  }

#define OPEN(name)                                           \
  int name(const char *path, int flags, ...) {               \
    REAL(name);                                              \
    MODE_ARG(flags);                                         \
    if (fails(hit(c_open, path, AT_FDCWD, NULL))) return -1; \
    return real_##name(path, flags, mode);                   \
  }

#define OPENAT(name)                                            \
  int name(int dirfd, const char *path, int flags, ...) {       \
    REAL(name);                                                 \
    MODE_ARG(flags);                                            \
    if (fails(hit(c_open, NULL, at_dir(dirfd, path), path))) return -1; \
    return real_##name(dirfd, path, flags, mode);               \
  }

OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)

int unlink(const char *path) {
  REAL(unlink);
  if (fails(hit(c_unlink, path, AT_FDCWD, NULL))) return -1;
  return real_unlink(path);
}

int rename(const char *from, const char *to) {
  REAL(rename);
  if (fails(hit(c_rename, from, AT_FDCWD, NULL))) return -1;
  return real_rename(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
  REAL(renameat);
  if (fails(hit(c_rename, NULL, at_dir(from_dir, from), from))) return -1;
  return real_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags) {
  REAL(renameat2);
  if (fails(hit(c_rename, NULL, at_dir(from_dir, from), from))) return -1;
  return real_renameat2(from_dir, from, to_dir, to, flags);
}

int unlinkat(int dirfd, const char *path, int flags) {
  REAL(unlinkat);
  if (fails(hit(c_unlink, NULL, at_dir(dirfd, path), path))) return -1;
  return real_unlinkat(dirfd, path, flags);
}

ssize_t getdents64(int fd, void *entries, size_t n) {
  REAL(getdents64);
  if (fails(hit(c_getdents64, NULL, fd, NULL))) return -1;
  return real_getdents64(fd, entries, n);
}

int flock(int fd, int op) {
  REAL(flock);
  if (fails(hit(c_flock, NULL, fd, NULL))) return -1;
  return real_flock(fd, op);
}

int fsync(int fd) {
  REAL(fsync);
  if (fails(hit(c_fsync, NULL, fd, NULL))) return -1;
  return real_fsync(fd);
}

int fchown(int fd, uid_t owner, gid_t group) {
  REAL(fchown);
  if (fails(hit(c_fchown, NULL, fd, NULL))) return -1;
  return real_fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  REAL(fchmod);
  if (fails(hit(c_fchmod, NULL, fd, NULL))) return -1;
  return real_fchmod(fd, mode);
}
