#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE
#include "pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int pty_open(pty_line* p)
{
    memset(p, 0, sizeof *p);
    p->fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (p->fd < 0 || grantpt(p->fd) != 0 || unlockpt(p->fd) != 0)
        return -1;
    const char* name = ptsname(p->fd);
    if (!name)
        return -1;
    snprintf(p->path, sizeof p->path, "%s", name);
    /* Raw both ways: no echo, no line discipline between the host and the UART. */
    struct termios t;
    if (tcgetattr(p->fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(p->fd, TCSANOW, &t);
    }
    /* Linux reports the hang-up only once the slave has been opened and closed again. */
    const int slave = open(p->path, O_RDWR | O_NOCTTY);
    if (slave >= 0)
        close(slave);
    p->peer_open = 0;
    pty_check_peer(p);
    return 0;
}

int pty_check_peer(pty_line* p)
{
    /* The master reports a hang-up while no one holds the slave open. */
    struct pollfd pfd = {.fd = p->fd, .events = POLLIN};
    poll(&pfd, 1, 0);
    const int open_now = !(pfd.revents & POLLHUP);
    const int opened = open_now && !p->peer_open;
    if (!open_now)
        p->out_len = 0;  /* nothing listens: what the board sends is lost, as on a real line */
    p->peer_open = open_now;
    return opened;
}

void pty_queue(pty_line* p, uint8_t byte)
{
    if (!p->peer_open)
        return;
    if (p->out_len == sizeof p->out)
        pty_flush(p);
    if (p->out_len < sizeof p->out)
        p->out[p->out_len++] = byte;
}

void pty_flush(pty_line* p)
{
    size_t done = 0;
    while (done < p->out_len) {
        const ssize_t n = write(p->fd, p->out + done, p->out_len - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    memmove(p->out, p->out + done, p->out_len - done);
    p->out_len -= done;
}

size_t pty_read(pty_line* p, uint8_t* buf, size_t n)
{
    if (!p->peer_open || n == 0)
        return 0;
    const ssize_t got = read(p->fd, buf, n);
    return got > 0 ? (size_t)got : 0;
}
