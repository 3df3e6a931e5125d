#pragma once

// Sets up, for the whole application, what every control and window of the program relies on:
// the style, with a focus frame that anyone can see (focusstyle.h), shown while the keyboard is
// in use in its window (keyboarduse.h), and how screen readers learn what the program's own
// controls are (accessibility.h). Called once, after the application object is made and before
// the first window, by main() and by the tests' set-up alike, so that the tests see the program
// as its users do.
void SetUpControls();
