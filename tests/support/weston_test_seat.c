/* A weston module for the kiosk test (tests/install/kiosk_panel_test.sh):
 * gives weston's headless backend the seat it lacks.
 *
 * weston 10's kiosk shell puts a client's window on the screen when it
 * activates the window for a seat; with no seat the window stays off the
 * screen, and a screenshot shows the shell's background alone. The headless
 * backend has no input devices and so no seat; the DRM backend of a Raspberry
 * Pi makes its seat from the first input device. This seat has a keyboard
 * that nobody types on: the test presses no key.
 *
 * weston_seat_init and weston_seat_init_keyboard are libweston 10's own, which
 * its backends call; its installed headers do not declare them. */
#include <libweston/libweston.h>

struct xkb_keymap;
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor, const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[])
{
    static struct weston_seat seat;
    (void)argc;
    (void)argv;
    weston_seat_init(&seat, compositor, "default");
    return weston_seat_init_keyboard(&seat, NULL);
}
