// Depends on libopenmpt's C++ interface and its interactive extension.
#include "platform/module_inspector.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <exception>

// Wraps a libopenmpt module so that callers can query its layout, move its position, mute channels
// and render sound. The constructor either fills decoder_ or leaves it null with a message in
// problem_, and the methods that use the decoder test ok() first, returning a neutral value when
// it is null. Position is state held in the module: setPosition moves it, reads advance it, and
// order, row, speed and tempo report it.
struct ModuleInspector::Decoder {
    explicit Decoder(const std::vector<uint8_t>& bytes) : module(bytes) {}
    openmpt::module_ext module;
};

ModuleInspector::ModuleInspector(const std::vector<uint8_t>& bytes)
{
    try {
        // libopenmpt throws on data it cannot load; the exception stops here, so a bad module
        // gives an object whose ok() is false.
        decoder_ = std::make_unique<Decoder>(bytes);
    } catch (const std::exception& e) {
        problem_ = e.what();
    }
}

// Defined here because unique_ptr needs the complete Decoder type to delete it.
ModuleInspector::~ModuleInspector() = default;

bool ModuleInspector::ok() const { return decoder_ != nullptr; }
const std::string& ModuleInspector::problem() const { return problem_; }

int ModuleInspector::orders() const { return ok() ? decoder_->module.get_num_orders() : 0; }
int ModuleInspector::patterns() const { return ok() ? decoder_->module.get_num_patterns() : 0; }
int ModuleInspector::channels() const { return ok() ? decoder_->module.get_num_channels() : 0; }
int ModuleInspector::samples() const { return ok() ? decoder_->module.get_num_samples() : 0; }
int ModuleInspector::orderPattern(int order) const
{
    // With 3 orders, 0 to 2 reach the library, while 3 and negative values give -1.
    return ok() && order >= 0 && order < orders() ? decoder_->module.get_order_pattern(order) : -1;
}
int ModuleInspector::patternRows(int pattern) const { return ok() ? decoder_->module.get_pattern_num_rows(pattern) : 0; }
int ModuleInspector::speed() const { return ok() ? decoder_->module.get_current_speed() : 0; }
int ModuleInspector::tempo() const { return ok() ? decoder_->module.get_current_tempo() : 0; }
double ModuleInspector::durationSeconds() const { return ok() ? decoder_->module.get_duration_seconds() : 0; }

ModuleCell ModuleInspector::cell(int pattern, int row, int channel) const
{
    ModuleCell c;
    if (!ok()) return c;
    openmpt::module& m = decoder_->module;
    auto get = [&](int command) { return int(m.get_pattern_row_channel_command(pattern, row, channel, command)); };
    c.note = get(openmpt::module::command_note);
    c.instrument = get(openmpt::module::command_instrument);
    c.volumeEffect = get(openmpt::module::command_volumeffect);
    c.volume = get(openmpt::module::command_volume);
    c.parameter = get(openmpt::module::command_parameter);
    c.volumeEffectLetter = m.format_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_volumeffect);
    c.effectLetter = m.format_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_effect);
    return c;
}

void ModuleInspector::setRepeatCount(int count)
{
    if (ok()) decoder_->module.set_repeat_count(count);
}
int ModuleInspector::order() const { return ok() ? decoder_->module.get_current_order() : -1; }
int ModuleInspector::row() const { return ok() ? decoder_->module.get_current_row() : -1; }
double ModuleInspector::setPosition(int order, int row)
{
    return ok() ? decoder_->module.set_position_order_row(order, row) : 0;
}

void ModuleInspector::soloChannels(const std::vector<int>& solo)
{
    if (!ok()) return;
    // The lookup returns an untyped pointer, so the cast must name the type that belongs to the
    // id. The module owns the interface, so it is not freed here.
    auto* interactive =
        static_cast<openmpt::ext::interactive*>(decoder_->module.get_interface(openmpt::ext::interactive_id));
    if (!interactive) return;
    // Each channel is set on every call, so nothing lingers from an earlier solo. With 4 channels
    // and solo {1}, channels 0, 2 and 3 are muted and 1 is unmuted; listed numbers outside the
    // range match nothing.
    for (int ch = 0; ch < channels(); ++ch)
        interactive->set_channel_mute_status(ch, !solo.empty() && std::find(solo.begin(), solo.end(), ch) == solo.end());
}

size_t ModuleInspector::readStereo(int rate, size_t frames, float* out)
{
    // Interleaving needs room for two floats per frame: 512 frames fill up to 1024 floats.
    return ok() ? decoder_->module.read_interleaved_stereo(rate, frames, out) : 0;
}

size_t ModuleInspector::readMono(int rate, size_t frames, float* out)
{
    return ok() ? decoder_->module.read(rate, frames, out) : 0;
}

size_t ModuleInspector::readStereo(int rate, size_t frames, float* left, float* right)
{
    return ok() ? decoder_->module.read(rate, frames, left, right) : 0;
}
