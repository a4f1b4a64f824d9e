// A stand-in screen locker for the X11 tests: grabs the keyboard, says
// "grabbed" on its output, then writes each key it receives as UTF-8 text
// ("<Return>" for Return) until Return or its end. With "--listen" it grabs
// nothing and records the keys that reach the root window ("listening").
// With "--hold" it grabs, then reads no key until a line arrives on its
// standard input: a locker that is slow to read what was typed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(unsigned long code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool listen = argc > 1 && std::string(argv[1]) == "--listen";
    const bool hold = argc > 1 && std::string(argv[1]) == "--hold";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    if (listen) {
        XSelectInput(display, root, KeyPressMask);
        XSync(display, False);
        std::printf("listening\n");
    } else if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
        std::printf("grabbed\n");
    } else {
        std::fprintf(stderr, "no grab\n");
        return 3;
    }
    std::fflush(stdout);
    if (hold) {
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return 4;
    }
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        if (event.type != KeyPress) continue;
        KeySym keysym = NoSymbol;
        char ignored[8];
        XLookupString(&event.xkey, ignored, sizeof ignored, &keysym, nullptr);
        if (IsModifierKey(keysym)) continue;  // as a locker does: Shift types nothing
        if (keysym == XK_Return) {
            std::printf("<Return>\n");
            std::fflush(stdout);
            break;
        }
        // Latin-1 keysyms are their code points; Unicode ones sit above 0x1000000.
        unsigned long code_point = 0;
        if (keysym >= 0x1000000)
            code_point = keysym - 0x1000000;
        else if (keysym >= 0x20 && keysym <= 0xff)
            code_point = keysym;
        if (code_point != 0) {
            std::fputs(utf8(code_point).c_str(), stdout);
        } else {
            std::printf("<keysym 0x%lx>", keysym);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
