#pragma once

// The hook long work calls to let the window's event queue run. On the window it processes
// pending events; on the command line it does nothing. Its answer tells the work whether to go
// on: false means the program is closing, and the caller must abandon what it holds (leaving
// every file as it was) and touch nothing further.
class Yielder
{
public:
    virtual ~Yielder();
    virtual bool yieldToEvents() = 0;
};

// A yield that never waits and never asks to stop: for the command line and for tests.
class NoOpYielder final : public Yielder
{
public:
    bool yieldToEvents() override { return true; }
};
