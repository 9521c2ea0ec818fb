/*
 * A FUSE passthrough of a host directory for tests and the bench: the
 * mount shows the directory's files, and switches make it behave like the
 * storage QUORVEX meets in the field.
 *
 *   testfs [-f] [-o OPTION,...] SOURCE MOUNTPOINT
 *
 *   -o fold_case        names are looked up ignoring ASCII letter case, as
 *                       on vfat; a name is stored as it was created, and an
 *                       exact match wins over a folded one
 *   -o nlink_zero       every file that is not a directory reports a link
 *                       count of 0, as many small FUSE filesystems do
 *   -o attr_delay=USEC  each attribute query (lookup or stat) waits this
 *                       long before it is answered, like a round trip to a
 *                       file server
 *   -o dir_delay=USEC   each directory read request waits this long
 *   -o max_threads=N    (libfuse's own) at most N requests served at once
 *
 * Nothing is cached by the kernel: entries, attributes and failed lookups
 * time out at once and directories are read without attributes (no
 * readdirplus), so every query the program makes reaches this daemon.
 * Inode numbers are the host's, so two names of one file compare equal.
 *
 * Each spelling of a folded name is its own node to the kernel: a lock
 * taken through one spelling is not seen through another.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <linux/fuse.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static struct {
  const char *source;
  int source_fd;
  int fold_case;
  int nlink_zero;
  unsigned attr_delay;
  unsigned dir_delay;
  int parallel_dirops;
} conf;

#define OPT(t, field) {t, offsetof(__typeof__(conf), field), 1}
static const struct fuse_opt options[] = {
    OPT("fold_case", fold_case),
    OPT("nlink_zero", nlink_zero),
    {"attr_delay=%u", offsetof(__typeof__(conf), attr_delay), 0},
    {"dir_delay=%u", offsetof(__typeof__(conf), dir_delay), 0},
    FUSE_OPT_END,
};

static void wait_us(unsigned us) {
  struct timespec left = {us / 1000000, (long)(us % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

/* ---- names ---------------------------------------------------------- */

/* Appends a component to a relative host path ("." is the source). */
static int append(char *rel, const char *name, size_t len) {
  size_t at = strcmp(rel, ".") == 0 ? 0 : strlen(rel);
  if (at + (at != 0) + len + 1 > PATH_MAX) return -ENAMETOOLONG;
  if (at != 0) rel[at++] = '/';
  memcpy(rel + at, name, len);
  rel[at + len] = '\0';
  return 0;
}

/* The name in directory dir that equals name ignoring ASCII case, the
   smallest by bytes when several do; false when there is none. */
static int folded_match(const char *dir, const char *name, size_t len, char *found) {
  int fd = openat(conf.source_fd, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR *d = fdopendir(fd);
  if (d == NULL) {
    close(fd);
    return 0;
  }
  int any = 0;
  struct dirent *e;
  while ((e = readdir(d)) != NULL) {
    if (strlen(e->d_name) != len || strncasecmp(e->d_name, name, len) != 0) continue;
    if (!any || strcmp(e->d_name, found) < 0) strcpy(found, e->d_name);
    any = 1;
  }
  closedir(d);
  return any;
}

/* The host path, relative to the source, that a path in the mount names.
   With fold_case each component that does not exist as written is looked
   up ignoring case; the last one is left as written when nothing matches
   (a name about to be created), or always when last_as_written is set. */
static int host_path(const char *path, char *rel, int last_as_written) {
  strcpy(rel, ".");
  const char *p = path;
  while (*p == '/') p++;
  while (*p != '\0') {
    size_t len = strcspn(p, "/");
    const char *next = p + len;
    while (*next == '/') next++;
    int last = *next == '\0';
    char dir[PATH_MAX];
    strcpy(dir, rel);
    int e = append(rel, p, len);
    if (e != 0) return e;
    struct stat st;
    char found[NAME_MAX + 1];
    if (conf.fold_case && !(last && last_as_written) && fstatat(conf.source_fd, rel, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT && folded_match(dir, p, len, found)) {
      strcpy(rel, dir);
      e = append(rel, found, strlen(found));
      if (e != 0) return e;
    }
    p = next;
  }
  return 0;
}

#define HOST(path, rel)                     \
  char rel[PATH_MAX];                       \
  do {                                      \
    int e_ = host_path(path, rel, 0);       \
    if (e_ != 0) return e_;                 \
  } while (0)

static int fail(int r) { return r < 0 ? -errno : r; }

/* ---- attributes ----------------------------------------------------- */

static void as_configured(struct stat *st) {
  if (conf.nlink_zero && !S_ISDIR(st->st_mode)) st->st_nlink = 0;
}

static int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  wait_us(conf.attr_delay);
  int r;
  if (fi != NULL) {
    r = fstat((int)fi->fh, st);
  } else {
    HOST(path, rel);
    r = fstatat(conf.source_fd, rel, st, AT_SYMLINK_NOFOLLOW);
  }
  if (r != 0) return -errno;
  as_configured(st);
  return 0;
}

static int fs_access(const char *path, int mask) {
  HOST(path, rel);
  return fail(faccessat(conf.source_fd, rel, mask, 0));
}

static int fs_readlink(const char *path, char *buf, size_t size) {
  HOST(path, rel);
  ssize_t n = readlinkat(conf.source_fd, rel, buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

static int fs_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
  if (fi != NULL) return fail(fchmod((int)fi->fh, mode));
  HOST(path, rel);
  return fail(fchmodat(conf.source_fd, rel, mode, 0));
}

static int fs_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
  if (fi != NULL) return fail(fchown((int)fi->fh, uid, gid));
  HOST(path, rel);
  return fail(fchownat(conf.source_fd, rel, uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int fs_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  if (fi != NULL) return fail(ftruncate((int)fi->fh, size));
  HOST(path, rel);
  int fd = openat(conf.source_fd, rel, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int r = fail(ftruncate(fd, size));
  close(fd);
  return r;
}

static int fs_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
  if (fi != NULL) return fail(futimens((int)fi->fh, tv));
  HOST(path, rel);
  return fail(utimensat(conf.source_fd, rel, tv, AT_SYMLINK_NOFOLLOW));
}

static int fs_statfs(const char *path, struct statvfs *st) {
  (void)path;
  return fail(fstatvfs(conf.source_fd, st));
}

/* ---- names made and removed ----------------------------------------- */

static int fs_mknod(const char *path, mode_t mode, dev_t dev) {
  HOST(path, rel);
  return fail(mknodat(conf.source_fd, rel, mode, dev));
}

static int fs_mkdir(const char *path, mode_t mode) {
  HOST(path, rel);
  return fail(mkdirat(conf.source_fd, rel, mode));
}

static int fs_unlink(const char *path) {
  HOST(path, rel);
  return fail(unlinkat(conf.source_fd, rel, 0));
}

static int fs_rmdir(const char *path) {
  HOST(path, rel);
  return fail(unlinkat(conf.source_fd, rel, AT_REMOVEDIR));
}

static int fs_symlink(const char *target, const char *path) {
  HOST(path, rel);
  return fail(symlinkat(target, conf.source_fd, rel));
}

static int fs_link(const char *from, const char *to) {
  HOST(from, rel_from);
  HOST(to, rel_to);
  return fail(linkat(conf.source_fd, rel_from, conf.source_fd, rel_to, 0));
}

/* A rename onto another spelling of the same file changes the case of its
   stored name, as on vfat; onto another file it replaces that file. */
static int fs_rename(const char *from, const char *to, unsigned int flags) {
  HOST(from, rel_from);
  HOST(to, rel_to);
  char as_written[PATH_MAX];
  int e = host_path(to, as_written, 1);
  if (e != 0) return e;
  struct stat a, b;
  if (strcmp(as_written, rel_to) != 0 && fstatat(conf.source_fd, rel_from, &a, AT_SYMLINK_NOFOLLOW) == 0 &&
      fstatat(conf.source_fd, rel_to, &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    strcpy(rel_to, as_written);
  return fail(renameat2(conf.source_fd, rel_from, conf.source_fd, rel_to, flags));
}

/* ---- files ---------------------------------------------------------- */

static int fs_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  HOST(path, rel);
  int fd = openat(conf.source_fd, rel, fi->flags | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_open(const char *path, struct fuse_file_info *fi) {
  HOST(path, rel);
  int fd = openat(conf.source_fd, rel, fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_read(const char *path, char *buf, size_t size, off_t off, struct fuse_file_info *fi) {
  (void)path;
  ssize_t n = pread((int)fi->fh, buf, size, off);
  return n < 0 ? -errno : (int)n;
}

static int fs_write(const char *path, const char *buf, size_t size, off_t off, struct fuse_file_info *fi) {
  (void)path;
  ssize_t n = pwrite((int)fi->fh, buf, size, off);
  return n < 0 ? -errno : (int)n;
}

static int fs_flush(const char *path, struct fuse_file_info *fi) {
  (void)path;
  /* A close of a duplicate: what close() reports on the host. */
  int fd = dup((int)fi->fh);
  if (fd < 0) return -errno;
  return fail(close(fd));
}

static int fs_release(const char *path, struct fuse_file_info *fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int fs_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
  (void)path;
  return fail(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

/* ---- directories ---------------------------------------------------- */

struct open_dir {
  DIR *dir;
};

static int fs_opendir(const char *path, struct fuse_file_info *fi) {
  HOST(path, rel);
  int fd = openat(conf.source_fd, rel, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct open_dir *d = malloc(sizeof *d);
  if (d == NULL || (d->dir = fdopendir(fd)) == NULL) {
    int e = d == NULL ? ENOMEM : errno;
    free(d);
    close(fd);
    return -e;
  }
  fi->fh = (uint64_t)(uintptr_t)d;
  return 0;
}

/* One call per read request of the kernel: the entries from offset on,
   as many as its buffer takes, each with the offset of the next. */
static int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
  (void)path;
  (void)flags;
  wait_us(conf.dir_delay);
  DIR *dir = ((struct open_dir *)(uintptr_t)fi->fh)->dir;
  seekdir(dir, off);
  for (;;) {
    errno = 0;
    struct dirent *e = readdir(dir);
    if (e == NULL) return -errno;
    struct stat st = {.st_ino = e->d_ino, .st_mode = (mode_t)DTTOIF(e->d_type)};
    if (fill(buf, e->d_name, &st, telldir(dir), 0) != 0) return 0;
  }
}

static int fs_releasedir(const char *path, struct fuse_file_info *fi) {
  (void)path;
  struct open_dir *d = (struct open_dir *)(uintptr_t)fi->fh;
  closedir(d->dir);
  free(d);
  return 0;
}

static void *fs_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
  cfg->use_ino = 1;
  cfg->readdir_ino = 1;
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  /* A file deleted while open is gone at once, not renamed aside. */
  cfg->hard_remove = 1;
  cfg->nullpath_ok = 1;
  conn->want &= ~(unsigned)(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  conf.parallel_dirops = (conn->capable & FUSE_CAP_PARALLEL_DIROPS) != 0;
  return NULL;
}

/* Lookups in one directory should be answered side by side, as a file
   server answers them.  libfuse 3.14 leaves that flag out of its answer to
   the kernel's first request whatever the filesystem wants, and the kernel
   then sends the lookups of a directory one after another.  That answer is
   the first thing libfuse writes to the device, through this writev, which
   stands in for the C library's: the flag is added there when the kernel
   offered it. */
ssize_t writev(int fd, const struct iovec *iov, int count) {
  static int answered;
  struct fuse_init_out init;
  struct iovec with_flag[2];
  if (!__atomic_exchange_n(&answered, 1, __ATOMIC_SEQ_CST) && conf.parallel_dirops && count == 2 &&
      iov[1].iov_len >= offsetof(struct fuse_init_out, flags) + sizeof init.flags && iov[1].iov_len <= sizeof init) {
    memcpy(&init, iov[1].iov_base, iov[1].iov_len);
    if (init.major == FUSE_KERNEL_VERSION) {
      init.flags |= FUSE_PARALLEL_DIROPS;
      with_flag[0] = iov[0];
      with_flag[1] = (struct iovec){&init, iov[1].iov_len};
      iov = with_flag;
    }
  }
  return syscall(SYS_writev, fd, iov, count);
}

static const struct fuse_operations operations = {
    .getattr = fs_getattr,
    .readlink = fs_readlink,
    .mknod = fs_mknod,
    .mkdir = fs_mkdir,
    .unlink = fs_unlink,
    .rmdir = fs_rmdir,
    .symlink = fs_symlink,
    .rename = fs_rename,
    .link = fs_link,
    .chmod = fs_chmod,
    .chown = fs_chown,
    .truncate = fs_truncate,
    .open = fs_open,
    .read = fs_read,
    .write = fs_write,
    .statfs = fs_statfs,
    .flush = fs_flush,
    .release = fs_release,
    .fsync = fs_fsync,
    .opendir = fs_opendir,
    .readdir = fs_readdir,
    .releasedir = fs_releasedir,
    .init = fs_init,
    .access = fs_access,
    .create = fs_create,
    .utimens = fs_utimens,
};

/* The first argument that is no option is the source directory; the
   next, the mount point, is libfuse's. */
static int take_source(void *data, const char *arg, int key, struct fuse_args *args) {
  (void)data;
  (void)args;
  if (key != FUSE_OPT_KEY_NONOPT || conf.source != NULL) return 1;
  conf.source = arg;
  return 0;
}

int main(int argc, char *argv[]) {
  struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &conf, options, take_source) != 0) return 2;
  if (conf.source == NULL) {
    fprintf(stderr, "usage: %s [-f] [-o fold_case,nlink_zero,attr_delay=USEC,dir_delay=USEC,...] SOURCE MOUNTPOINT\n",
            argv[0]);
    return 2;
  }
  /* Modes arrive with the caller's umask already applied. */
  umask(0);
  conf.source_fd = open(conf.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (conf.source_fd < 0) {
    fprintf(stderr, "%s: %s: %s\n", argv[0], conf.source, strerror(errno));
    return 2;
  }
  int status = fuse_main(args.argc, args.argv, &operations, NULL);
  fuse_opt_free_args(&args);
  return status;
}
