#pragma once
/* The board's serial line as a pseudo-terminal of the harness's own: the master
 * side here, raw, non-blocking; the slave's path for whoever plays the host.
 * Knows whether the other side holds the slave open (the DTR of a real board). */

#include <stddef.h>
#include <stdint.h>

typedef struct {
    int fd;
    char path[128];
    int peer_open;
    uint8_t out[65536];  /* to the host, not yet taken by the pty */
    size_t out_len;
} pty_line;

int pty_open(pty_line* p);  /* 0, or -1 with errno */
/* Looks whether the host side is open now; returns 1 when it has just been opened. */
int pty_check_peer(pty_line* p);
void pty_queue(pty_line* p, uint8_t byte);
void pty_flush(pty_line* p);
/* Reads what the host sent, at most n bytes; 0 when nothing. */
size_t pty_read(pty_line* p, uint8_t* buf, size_t n);
