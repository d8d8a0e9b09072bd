// The limiter wrapper's console reports: node, unit and bus. Each line is built from the values of
// the moment and handed to safeprint(); the number of dashes after the leading blank tells the
// level of a line (one for the node, two for the unit, three for a bus).

#include "src/unit/effects/AUPeakLimiter.h"
#include "src/unit/effects/DiagnosticText.h"

#include <optional>
#include <vector>

namespace {

// Printed before and after the node report, with its own newlines, to frame the report.
const char* const framingLine =
    "\nAUPeakLimiter::nodeDiagnostics(): ---------------------------------------------\n";

// An absent array stays absent, so optional() can print it as none rather than as an empty list.
// Each NSNumber is converted to int64 for numberArray.
std::optional<std::string> numbersText(const std::optional<std::vector<platform::NSNumber>>& numbers)
{
    if (!numbers)
        return std::nullopt;
    return DiagnosticText::numberArray(std::vector<std::int64_t>(numbers->begin(), numbers->end()));
}

// An empty preset list gives an empty array text, not none.
std::string presetsText(const std::vector<platform::AUAudioUnitPreset>& presets)
{
    std::vector<std::string> texts;
    texts.reserve(presets.size());
    for (const auto& preset : presets)
        texts.push_back(preset.description());
    return DiagnosticText::array(texts);
}

} // namespace

// The shared_ptr copies keep the node and its unit alive for the whole report, even if
// internalEffect_ changes meanwhile.
void AUPeakLimiter::nodeDiagnostics()
{
    const std::shared_ptr<platform::AVAudioUnitEffect> node = internalEffect_;
    // A node without a unit has nothing to show.
    if (!node || !node->auAudioUnit())
        return;
    const std::shared_ptr<platform::AUAudioUnit> unit = node->auAudioUnit();

    safeprint(framingLine);
    safeprint(" - node name: " + DiagnosticText::textOrNone(unit->audioUnitName()));
    safeprint(" - node unit: " + unit->description());
    // The whole unit report, with its bus reports, is queued between the node's unit line and its
    // render-time line.
    unitDiagnostics(*unit);
    // A node that has not rendered yet shows host time 0 instead of no line.
    const platform::AVAudioTime renderTime =
        node->lastRenderTime().value_or(platform::AVAudioTime::withHostTime(0));
    safeprint(" - node last render time: " + renderTime.description());
    safeprint(" - node latency: " + DiagnosticText::number(node->latency()));
    safeprint(" - node number of inputs: " + DiagnosticText::integer(node->numberOfInputs()));
    // The count is read once into count, so the loop runs to the value that was printed just above
    // it.
    for (platform::NSUInteger i = 0, count = node->numberOfInputs(); i < count; ++i) {
        const std::string bus = " - node input bus " + DiagnosticText::integer(i);
        safeprint(bus + " format: " + node->inputFormatForBus(i).description());
        safeprint(bus + " name: " + DiagnosticText::textOrNone(node->nameForInputBus(i)));
    }
    safeprint(" - node number of outputs: " + DiagnosticText::integer(node->numberOfOutputs()));
    for (platform::NSUInteger i = 0, count = node->numberOfOutputs(); i < count; ++i) {
        const std::string bus = " - node output bus " + DiagnosticText::integer(i);
        safeprint(bus + " format: " + node->outputFormatForBus(i).description());
        safeprint(bus + " name: " + DiagnosticText::textOrNone(node->nameForOutputBus(i)));
    }
    safeprint(" - node output presentation latency: " + DiagnosticText::number(node->outputPresentationLatency()));
    safeprint(framingLine);
}

void AUPeakLimiter::unitDiagnostics(platform::AUAudioUnit& unit)
{
    using namespace DiagnosticText;
    const std::string u = " -- unit ";

    safeprint(u + "all parameter values: " + boolean(unit.allParameterValues()));
    safeprint(u + "name: " + textOrNone(unit.audioUnitName()));
    safeprint(u + "short name: " + textOrNone(unit.audioUnitShortName()));
    safeprint(u + "can process inplace: " + boolean(unit.canProcessInPlace()));
    safeprint(u + "channel capabilities: " + optional(numbersText(unit.channelCapabilities())));
    safeprint(u + "channel map: " + optional(numbersText(unit.channelMap())));
    safeprint(u + "component: " + handle(unit.component()));
    safeprint(u + "component description: " + unit.componentDescription().description());
    safeprint(u + "component name: " + textOrNone(unit.componentName()));
    safeprint(u + "component version: " + integer(unit.componentVersion()));
    safeprint(u + "context name: " + textOrNone(unit.contextName()));
    // A unit with no current preset prints none through optional().
    const auto currentPreset = unit.currentPreset();
    safeprint(u + "current preset: "
              + optional(currentPreset ? std::optional<std::string>(currentPreset->description()) : std::nullopt));
    const auto factoryPresets = unit.factoryPresets();
    safeprint(u + ".factory presets: "
              + optional(factoryPresets ? std::optional<std::string>(presetsText(*factoryPresets)) : std::nullopt));
    safeprint(u + "input busses: " + unit.inputBusses().description());
    safeprint(u + "input bus count: " + integer(unit.inputBusses().count()));
    safeprint(u + "input bus type: " + platform::description(unit.inputBusses().busType()));
    // The input bus reports come right after the input bus type line, which matches the order
    // given for the unit report.
    busArrayDiagnostics(unit, platform::AUAudioUnitBusType::input);
    safeprint(u + "music device: " + boolean(unit.isMusicDeviceOrEffect()));
    safeprint(u + "rendering offline: " + boolean(unit.isRenderingOffline()));
    safeprint(u + "latency: " + number(unit.latency()));
    safeprint(u + "manufacturer name: " + textOrNone(unit.manufacturerName()));
    safeprint(u + "max. frames to render: " + integer(unit.maximumFramesToRender()));
    safeprint(u + "midi buffer size: " + integer(unit.MIDIOutputBufferSizeHint()));
    safeprint(u + "midi output event block: " + block(bool(unit.midiOutputEventBlock())));
    safeprint(u + "midi output names:" + textArray(unit.midiOutputNames()));
    safeprint(u + "musical context block: " + block(bool(unit.musicalContextBlock())));
    safeprint(u + "output busses: " + unit.outputBusses().description());
    safeprint(u + "output bus count: " + integer(unit.outputBusses().count()));
    safeprint(u + "output bus type: " + platform::description(unit.outputBusses().busType()));
    // Same placement for the output busses, after the output bus type line.
    busArrayDiagnostics(unit, platform::AUAudioUnitBusType::output);
    const std::vector<platform::NSNumber> overview = unit.parametersForOverview(1);
    safeprint(u + "parameters for overview: " + numberArray(std::vector<std::int64_t>(overview.begin(), overview.end())));
    const auto tree = unit.parameterTree();
    safeprint(u + "parameter tree: " + optional(tree ? std::optional<std::string>(tree->description()) : std::nullopt));
    safeprint(u + "provides user interface: " + boolean(unit.providesUserInterface()));
    safeprint(u + "render quality: " + integer(unit.renderQuality()));
    safeprint(u + "resources allocated: " + boolean(unit.renderResourcesAllocated()));
    safeprint(u + "should bypass effect: " + boolean(unit.shouldBypassEffect()));
    safeprint(u + "supported view configurations: " + unit.supportedViewConfigurations({}).description());
    safeprint(u + "suppoerts MPE: " + boolean(unit.supportsMPE()));
    safeprint(u + "supports user presets: " + boolean(unit.supportsUserPresets()));
    safeprint(u + "tail time: " + number(unit.tailTime()));
    safeprint(u + "transport state block: " + block(bool(unit.transportStateBlock())));
    safeprint(u + "user presets: " + presetsText(unit.userPresets()));
    safeprint(u + "midi cable count: " + integer(unit.virtualMIDICableCount()));
}

void AUPeakLimiter::busArrayDiagnostics(platform::AUAudioUnit& unit, platform::AUAudioUnitBusType type)
{
    // Returns a reference from the unit on each call, so every bus is taken from the array as it
    // is at that moment.
    const auto busses = [&]() -> platform::AUAudioUnitBusArray& {
        return type == platform::AUAudioUnitBusType::input ? unit.inputBusses() : unit.outputBusses();
    };
    // The count once; the array again from the unit for every bus, as a host would see it.
    const platform::NSUInteger count = busses().count();
    // NSUInteger is cast to NSInteger only for the printed index.
    for (platform::NSUInteger i = 0; i < count; ++i)
        busDiagnostics(busses()[i], platform::NSInteger(i));
}

// Every line shares the prefix b, so lines from different busses can be told apart once they are
// interleaved on the console.
void AUPeakLimiter::busDiagnostics(const platform::AUAudioUnitBus& bus, platform::NSInteger index)
{
    using namespace DiagnosticText;
    const std::string b = " --- bus " + integer(index);

    safeprint(b + " type: " + platform::description(bus.busType()));
    safeprint(b + " representation latency: " + number(bus.contextPresentationLatency()));
    safeprint(b + " format: " + bus.format().description());
    safeprint(b + " format channel count: " + integer(bus.format().channelCount()));
    safeprint(b + " format common format: " + platform::description(bus.format().commonFormat()));
    // The layout is kept as a reference and tested before description() is called. A format
    // without a layout prints none.
    const auto& layout = bus.format().channelLayout();
    safeprint(b + " format channel layout: "
              + optional(layout ? std::optional<std::string>(layout->description()) : std::nullopt));
    safeprint(b + " format interleaved: " + boolean(bus.format().isInterleaved()));
    safeprint(b + " format standard: " + boolean(bus.format().isStandard()));
    safeprint(b + " format samplerate: " + number(bus.format().sampleRate()));
    safeprint(b + " format settings: " + dictionary(bus.format().settings()));
    safeprint(b + " index: " + integer(bus.index()));
    safeprint(b + " enabled: " + boolean(bus.isEnabled()));
    safeprint(b + " max. channel count: " + integer(bus.maximumChannelCount()));
    safeprint(b + " name: " + textOrNone(bus.name()));
    safeprint(b + " should allocate buffer: " + boolean(bus.shouldAllocateBuffer()));
}
