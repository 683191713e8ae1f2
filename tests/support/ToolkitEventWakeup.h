#pragma once

// The toolkit reads window-system events only when its connection's socket
// turns readable. Any request that waits for a reply (a pointer or focus
// query, as the tooltip window's timer makes) reads whatever events have
// arrived into the client library's queue, and those then wait for the next
// data on the socket. A person's input always brings more (the release after
// a press, more motion); a test that holds a button, or checks right after
// one synthetic event, does not. This sends each of the program's windows a
// message the toolkit ignores, from a connection of its own, so the toolkit
// wakes up and handles everything that is queued. Does nothing without a
// display.
void wakeTheToolkitsEventLoop();
