/* A weston module for the kiosk test (tests/install/kiosk_panel_test.sh):
 * gives weston's headless backend the seat it lacks.
 *
 * weston 10's kiosk shell puts a client's window on the screen when it
 * activates the window for a seat; with no seat the window stays off the
 * screen, and a screenshot shows the shell's background alone. The headless
 * backend has no input devices and so no seat; the DRM backend of a Raspberry
 * Pi makes its seat from the first input device. This seat has a keyboard
 * that nobody types on, but for one chord: SIGUSR2 to weston presses and
 * releases Ctrl+PgDn on it (the panel's key for dimmer lights, which saves
 * the level), as a keyboard plugged into the kiosk would.
 *
 * weston_seat_init, weston_seat_init_keyboard and notify_key are libweston
 * 10's own, which its backends call; its installed headers do not declare
 * them. */
#include <signal.h>
#include <time.h>

#include <libweston/libweston.h>

struct xkb_keymap;
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor, const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key, enum wl_keyboard_key_state state,
                enum weston_key_state_update update_state);

/* Linux input event codes (linux/input-event-codes.h). */
enum { kKeyLeftCtrl = 29, kKeyPageDown = 109 };

static void key(struct weston_seat* seat, uint32_t code, enum wl_keyboard_key_state state)
{
    struct timespec now;
    weston_compositor_get_time(&now);
    notify_key(seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

static int press_dimmer_chord(int signal_number, void* data)
{
    struct weston_seat* seat = data;
    (void)signal_number;
    key(seat, kKeyLeftCtrl, WL_KEYBOARD_KEY_STATE_PRESSED);
    key(seat, kKeyPageDown, WL_KEYBOARD_KEY_STATE_PRESSED);
    key(seat, kKeyPageDown, WL_KEYBOARD_KEY_STATE_RELEASED);
    key(seat, kKeyLeftCtrl, WL_KEYBOARD_KEY_STATE_RELEASED);
    return 1;
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[])
{
    static struct weston_seat seat;
    (void)argc;
    (void)argv;
    weston_seat_init(&seat, compositor, "default");
    if (weston_seat_init_keyboard(&seat, NULL) < 0)
        return -1;
    struct wl_event_loop* loop = wl_display_get_event_loop(compositor->wl_display);
    return wl_event_loop_add_signal(loop, SIGUSR2, press_dimmer_chord, &seat) ? 0 : -1;
}
