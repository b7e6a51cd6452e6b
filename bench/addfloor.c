/* The floor under `GRINJOKE add` of one joke: the durable file work of an add and nothing
   else, as a small static C program, on files of its own in the current folder (FLOOR.DAT,
   FLOOR.JRN, FLOOR.IDX, FLOOR.CFG), so the board's database and its index stay as the real
   add left them. In the add's order: the record of the append in progress written and synced
   (what a writer that dies leaves for the next one to undo), the joke appended and synced,
   the record removed, the index replaced (renamed into place, not synced), the settings
   file replaced through a synced temporary file and a rename, and the folder synced. Four
   syncs, as the add makes. It leaves out the lock, the look at the settings, the database
   and its index before the append, and the mount table. Exits 0. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { IndexBytes = 128 * 1024 };

/* Replaces name by a temporary file holding the bytes, synced first when asked. */
static void Replace(const char* name, const char* bytes, size_t size, int synced) {
  char temp[] = ".floor-XXXXXX";
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) exit(0);
  if (write(fd, bytes, size) != (ssize_t)size) exit(0);
  fchmod(fd, 0644);
  if (synced) fsync(fd);
  close(fd);
  rename(temp, name);
}

int main(void) {
  static const char joke[] = "A benchmark's question?\r\nIts answer.\r\n";
  const int db = open("FLOOR.DAT", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  struct stat info;
  if (db < 0 || fstat(db, &info) != 0) return 0;

  /* The record of the append: where the database ended and where it will end. */
  char record[64];
  const int length = snprintf(record, sizeof record, "%lld %lld\r\n", (long long)info.st_size,
                              (long long)(info.st_size + (off_t)sizeof joke - 1));
  const int journal = open("FLOOR.JRN", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (journal < 0 || pwrite(journal, record, (size_t)length, 0) != length) return 0;
  if (ftruncate(journal, length) != 0) return 0;
  fsync(journal);

  if (pwrite(db, joke, sizeof joke - 1, info.st_size) != (ssize_t)sizeof joke - 1) return 0;
  fsync(db);
  close(journal);
  unlink("FLOOR.JRN");
  close(db);

  static char index[IndexBytes];
  Replace("FLOOR.IDX", index, sizeof index, 0);
  static const char settings[] =
      "Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 10737419 \r\nOUTPUT.RBO\r\n";
  Replace("FLOOR.CFG", settings, sizeof settings - 1, 1);
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) fsync(folder);
  return 0;
}
