// A small X client for the shell's integration tests: finds a top-level window by its title, reports whether
// it is on screen, and asks it to close the way a window manager does (WM_DELETE_WINDOW).
//
//   larkspin_x11_probe state TITLE   prints "viewable", "unmapped" or "none"
//   larkspin_x11_probe close TITLE   sends the close request; status 1 when there is no such window
//   larkspin_x11_probe enter TITLE   gives the window the input focus and sends it the Return key
//   larkspin_x11_probe click TITLE   clicks the middle of the window with the first mouse button (XTEST)
//   larkspin_x11_probe type TITLE TEXT  gives the window the input focus and types TEXT (ASCII), then Return
//   larkspin_x11_probe write TITLE TEXT  gives the window the input focus and types TEXT (printable ASCII,
//                                    any of it, spaces included) as it stands, without a Return after it
//   larkspin_x11_probe keys TITLE KEY... gives the window the input focus and presses each KEY: a key name
//                                    (Return, Tab, Escape, BackSpace, ...) with optional "ctrl+", "shift+"
//                                    and "alt+" before it, e.g. "ctrl+a"
//   larkspin_x11_probe dialog TITLE  prints "open" when a dialog titled TITLE is on screen over another
//   window,
//                                    else "none"
//   The input commands (enter, type, write, keys) go to a dialog of that window when one is open over it.
//   larkspin_x11_probe menubar TITLE prints the brightness (0 to 255) of the window's top row and how many
//                                    distinct colours the left and the right fifth of its top 20 rows
//                                    show, "BRIGHTNESS LEFT RIGHT": the menu bar's shade, and on which
//                                    side its titles stand
//   larkspin_x11_probe hover TITLE   moves the pointer to the middle of the window, a little at a time
//   larkspin_x11_probe popups        prints how many viewable override-redirect windows (tooltips, menus)
//                                    are on screen
//   larkspin_x11_probe colors        prints how many distinct colours the lower two thirds of the largest
//                                    viewable window show (0 when there is none); a painted page shows many
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::string window_title(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return {};
}

// The largest window titled `title` among the children of `parent` (and, for window managers that put frames
// around windows, their children): toolkits give the same title to small helper windows too.
void find_windows(Display* display, Window parent, const std::string& title, int depth, Window& best,
                  long& area) {
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    if (window_title(display, children[i]) == title) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes)) {
        long size = static_cast<long>(attributes.width) * attributes.height;
        if (size > area) {
          area = size;
          best = children[i];
        }
      }
    }
    if (depth > 0) find_windows(display, children[i], title, depth - 1, best, area);
  }
  if (children != nullptr) XFree(children);
}

Window find_window(Display* display, const std::string& title) {
  Window best = 0;
  long area = -1;
  find_windows(display, DefaultRootWindow(display), title, 2, best, area);
  return best;
}

// A dialog titled `title` open over another window: a viewable top-level window with that title that is
// transient for another; the topmost when there are several, 0 when there is none.
Window find_dialog(Display* display, const std::string& title) {
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window dialog = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      Window owner = 0;
      XWindowAttributes attributes;
      if (window_title(display, children[i]) == title && XGetTransientForHint(display, children[i], &owner) &&
          XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
        dialog = children[i];  // the last one is the topmost
      }
    }
    if (children != nullptr) XFree(children);
  }
  return dialog;
}

// Where keys for the window titled `title` go: a dialog open over it takes the input while it is open.
Window find_input_window(Display* display, const std::string& title) {
  Window dialog = find_dialog(display, title);
  return dialog != 0 ? dialog : find_window(display, title);
}

// The largest viewable child of the root window, whatever its title.
Window largest_viewable(Display* display) {
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window best = 0;
  long area = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count))
    return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      long size = static_cast<long>(attributes.width) * attributes.height;
      if (size > area) {
        area = size;
        best = children[i];
      }
    }
  }
  if (children != nullptr) XFree(children);
  return best;
}

std::size_t viewable_popups(Display* display) {
  Window root_return = 0;
  Window parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count))
    return 0;
  std::size_t popups = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.override_redirect) {
      ++popups;
    }
  }
  if (children != nullptr) XFree(children);
  return popups;
}

std::size_t distinct_colors(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  int top = attributes.height / 3;
  int height = attributes.height - top;
  if (attributes.width <= 0 || height <= 0) return 0;
  XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  std::set<unsigned long> colors;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < attributes.width; x += 2) colors.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colors.size();
}

// The menu bar's shade and where its titles stand (see the usage above); false when there is no picture.
bool menu_bar_strip(Display* display, Window window, long& brightness, std::size_t& left,
                    std::size_t& right) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  int width = attributes.width;
  int height = attributes.height < 20 ? attributes.height : 20;
  if (width < 10 || height <= 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  auto luminance = [&](unsigned long pixel) {
    long r = static_cast<long>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
    long g = static_cast<long>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
    long b = static_cast<long>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    return (r * 299 + g * 587 + b * 114) / 1000;
  };
  long sum = 0;
  for (int x = 0; x < width; ++x) sum += luminance(XGetPixel(image, x, 0));
  brightness = sum / width;
  std::set<unsigned long> left_colors;
  std::set<unsigned long> right_colors;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 5; ++x) {
      left_colors.insert(XGetPixel(image, x, y));
      right_colors.insert(XGetPixel(image, width - 1 - x, y));
    }
  }
  XDestroyImage(image);
  left = left_colors.size();
  right = right_colors.size();
  return true;
}

// Presses and releases `key` with the given modifier keys held, through XTEST.
void press_key(Display* display, KeyCode key, const std::vector<KeyCode>& modifiers) {
  for (KeyCode modifier : modifiers) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  usleep(30000);
}

// Types printable ASCII: each character's keysym has the character's own code, and a character that is
// the second symbol of its key needs Shift. Status 1 for a character no key of the keyboard gives.
int write_text(Display* display, const std::string& text) {
  KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code > 0x7e) return 2;
    KeySym sym = code;
    KeyCode key = XKeysymToKeycode(display, sym);
    if (key == 0) return 1;
    bool shifted = XkbKeycodeToKeysym(display, key, 0, 0) != sym;
    press_key(display, key, shifted ? std::vector<KeyCode>{shift} : std::vector<KeyCode>{});
  }
  XFlush(display);
  return 0;
}

// Presses keys named like "Return", "Tab" or "ctrl+a". Status 1 for a name the keyboard does not have.
int press_keys(Display* display, int count, char** names) {
  for (int i = 0; i < count; ++i) {
    std::string name = names[i];
    std::vector<KeyCode> modifiers;
    for (;;) {
      std::size_t plus = name.find('+');
      if (plus == std::string::npos || plus + 1 == name.size()) break;
      std::string modifier = name.substr(0, plus);
      KeySym sym = modifier == "ctrl"    ? XK_Control_L
                   : modifier == "shift" ? XK_Shift_L
                   : modifier == "alt"   ? XK_Alt_L
                                         : NoSymbol;
      if (sym == NoSymbol) return 1;
      modifiers.push_back(XKeysymToKeycode(display, sym));
      name = name.substr(plus + 1);
    }
    KeySym sym = XStringToKeysym(name.c_str());
    KeyCode key = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (key == 0) return 1;
    press_key(display, key, modifiers);
  }
  XFlush(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 ||
      (argc != 3 && std::string(argv[1]) != "colors" && std::string(argv[1]) != "popups" &&
       std::string(argv[1]) != "type" && std::string(argv[1]) != "write" && std::string(argv[1]) != "keys")) {
    std::fprintf(stderr, "usage: %s state|close|enter TITLE, or %s colors\n", argv[0], argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "popups") {
    std::printf("%zu\n", viewable_popups(display));
    XCloseDisplay(display);
    return 0;
  }
  if (command == "colors") {
    Window window = largest_viewable(display);
    std::printf("%zu\n", window == 0 ? std::size_t{0} : distinct_colors(display, window));
    XCloseDisplay(display);
    return 0;
  }
  const bool input = command == "enter" || command == "type" || command == "write" || command == "keys";
  Window window = argc < 3 ? 0 : input ? find_input_window(display, argv[2]) : find_window(display, argv[2]);
  int status = 0;
  if (command == "dialog") {
    std::puts(find_dialog(display, argv[2]) != 0 ? "open" : "none");
  } else if (command == "menubar") {
    long brightness = 0;
    std::size_t left = 0;
    std::size_t right = 0;
    if (window == 0 || !menu_bar_strip(display, window, brightness, left, right)) {
      status = 1;
    } else {
      std::printf("%ld %zu %zu\n", brightness, left, right);
    }
  } else if (command == "state") {
    if (window == 0) {
      std::puts("none");
    } else {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      std::puts(attributes.map_state == IsViewable ? "viewable" : "unmapped");
    }
  } else if (command == "close") {
    if (window == 0) {
      status = 1;
    } else {
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
    }
  } else if (command == "enter") {
    if (window == 0) {
      status = 1;
    } else {
      // Real input through the XTEST extension: the toolkit treats it like a key on the keyboard.
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      KeyCode key = XKeysymToKeycode(display, XK_Return);
      XTestFakeKeyEvent(display, key, True, CurrentTime);
      XTestFakeKeyEvent(display, key, False, CurrentTime);
      XFlush(display);
    }
  } else if (command == "hover") {
    if (window == 0) {
      status = 1;
    } else {
      // Several small moves, as a hand makes them: the toolkit shows a tooltip once the pointer rests.
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      for (int step = 4; step >= 0; --step) {
        XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2 - step * 5,
                     attributes.height / 2 - step * 5);
        XSync(display, False);
        usleep(20000);
      }
    }
  } else if (command == "click") {
    if (window == 0) {
      status = 1;
    } else {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
      XSync(display, False);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XFlush(display);
    }
  } else if (command == "type" && argc == 4) {
    if (window == 0) {
      status = 1;
    } else {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      std::string text = std::string(argv[3]);
      for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char name[2] = {c, 0};
        KeySym sym = c == '/'   ? XK_slash
                     : c == '.' ? XK_period
                     : c == '-' ? XK_minus
                     : c == '_' ? XK_underscore
                                : XStringToKeysym(name);
        KeyCode key = XKeysymToKeycode(display, sym);
        bool shift = c == '_' || (c >= 'A' && c <= 'Z');
        KeyCode shift_key = XKeysymToKeycode(display, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(display, shift_key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display, shift_key, False, CurrentTime);
        XSync(display, False);
        // The location entry opens on the first character; give the toolkit time for each key.
        usleep(i == 0 ? 500000 : 30000);
      }
      usleep(500000);
      KeyCode enter = XKeysymToKeycode(display, XK_Return);
      XTestFakeKeyEvent(display, enter, True, CurrentTime);
      XTestFakeKeyEvent(display, enter, False, CurrentTime);
      XFlush(display);
    }
  } else if ((command == "write" && argc == 4) || (command == "keys" && argc >= 4)) {
    if (window == 0) {
      status = 1;
    } else {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      status = command == "write" ? write_text(display, argv[3]) : press_keys(display, argc - 3, argv + 3);
    }
  } else {
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
