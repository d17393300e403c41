// Effect: the interface of every scene, the loading screen and the slideshow.
// The driver knows effects only through these slots.
#pragma once

class Effect {
public:
    int order = 0;  // module pattern order of the frame being rendered
    int row = 0;    // module row of the frame being rendered

    virtual void render(float seconds) = 0;  // seconds since this effect was last started
    virtual void load() = 0;                 // once, before the music starts
    virtual void start() = 0;                // becomes current
    virtual void unload() = 0;               // once, at program end
    virtual void stop() {}                   // stops being current
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual ~Effect() = default;

    void setSync(int order_, int row_) { order = order_; row = row_; }
};
