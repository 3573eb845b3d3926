#pragma once
// The classes of the package object model and the members each one has. An object
// accepts a put only of a property its class lists, and offers only the collections
// and child objects its class lists; anything else fails as a late-bound call would.
#include <string>
#include <string_view>
#include <vector>

namespace dts {

// How `New` on a collection fills the new object from its arguments.
enum class NewKind {
    None,         // New()
    Name,         // New(name): sets Name
    Provider,     // New(provider id): sets ProviderID
    StepName,     // New(name of the step that must come first): sets StepName
    NameOrdinal,  // New(name, ordinal): sets Name and Ordinal
    ProgId,       // New(ProgID): sets TransformServerID
    TaskClass,    // New(task class): the task with a CustomTask of that class
};

struct CollectionDef {
    std::string_view name;
    std::string_view itemClass;
    NewKind newKind;
    // Items reached by Item(name) come into being on first use (OLE DB property
    // lists); other collections hold only what was added.
    bool itemCreatesMember = false;
};

struct ClassDef {
    std::string_view name;
    std::vector<std::string_view> properties;
    std::vector<CollectionDef> collections;
    std::vector<std::string_view> children;  // single sub-objects, such as a task's CustomTask
};

// The class of that name, or nullptr.
const ClassDef* findClass(std::string_view name);

// Canonical spelling of a member of the class (names compare without regard to case),
// or an empty view when the class has no such property.
std::string_view findProperty(const ClassDef& cls, std::string_view name);
std::string_view findChild(const ClassDef& cls, std::string_view name);

// The custom task classes that `Tasks.New` accepts.
bool isTaskClass(std::string_view name);
// The transformation ProgIDs that `Transformations.New` accepts.
bool isTransformProgId(std::string_view progId);
// The OLE DB property names that a provider offers (canonical spelling, or empty).
std::string_view findOleDbProperty(std::string_view provider, std::string_view name);
// The server properties that a transformation of the ProgID offers.
std::string_view findTransformServerProperty(std::string_view progId, std::string_view name);

bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace dts
