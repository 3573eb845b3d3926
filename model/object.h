#pragma once
// Objects of the package object model: a class, its properties in the order in which
// they were first put (each with its type), its collections and its child objects.
// Every call checks the member against the class, as a late-bound call into the
// platform's object model would, and fails with ModelError.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/classes.h"
#include "model/value.h"

namespace dts {

class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object;
class Collection;
using ObjectPtr = std::shared_ptr<Object>;

struct Property {
    std::string name;
    Value value;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    // A new, empty object of a class of the model (ModelError for an unknown class).
    static ObjectPtr create(std::string_view className);
    // A new `Package`; the platform's `Package2` view is the same object.
    static ObjectPtr newPackage() { return create("Package"); }

    const std::string& className() const { return className_; }
    const ClassDef& classDef() const { return *cls_; }

    // Put a property. A property put again keeps its place and takes the new value.
    void put(std::string_view name, Value value);
    // The property's value; Empty when the class has it but it was never put.
    Value get(std::string_view name) const;
    const Value* find(std::string_view name) const;
    const std::vector<Property>& properties() const { return properties_; }

    Collection& collection(std::string_view name);
    const Collection& collection(std::string_view name) const;
    const std::vector<std::unique_ptr<Collection>>& collections() const { return collections_; }

    // A single sub-object such as a task's `CustomTask` (ModelError when not set).
    ObjectPtr child(std::string_view name) const;
    void setChild(std::string_view name, ObjectPtr obj);
    const std::vector<std::pair<std::string, ObjectPtr>>& children() const { return children_; }

    // A short description for error messages: the class and, where set, its Name.
    std::string describe() const;

    bool added() const { return added_; }

    // Drops every collection and child: the platform's `UnInitialize`.
    void UnInitialize();

    explicit Object(const ClassDef& cls);

private:
    friend class Collection;
    const ClassDef* cls_;
    std::string className_;
    std::vector<Property> properties_;
    std::vector<std::unique_ptr<Collection>> collections_;
    std::vector<std::pair<std::string, ObjectPtr>> children_;
    const Collection* origin_ = nullptr;  // the collection that created it by `New`; nullptr for packages
    bool added_ = false;
};

class Collection {
public:
    Collection(Object& owner, const CollectionDef& def) : owner_(owner), def_(def) {}
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    const CollectionDef& def() const { return def_; }
    std::string_view name() const { return def_.name; }
    Object& owner() const { return owner_; }

    // New with the arguments its collection takes (see NewKind); the object belongs to
    // no collection until Add.
    ObjectPtr New();
    ObjectPtr New(std::string_view arg);
    ObjectPtr New(std::string_view name, std::int32_t ordinal);
    // Add an object made by this collection's New, once.
    void Add(const ObjectPtr& obj);
    // The item of that name (its Name property, without regard to case). In OLE DB
    // property lists an item comes into being on first use.
    ObjectPtr Item(std::string_view name);
    ObjectPtr find(std::string_view name) const;

    std::size_t Count() const { return items_.size(); }
    const std::vector<ObjectPtr>& items() const { return items_; }

    // Used when a stored package is read back: appends without the New/Add protocol.
    void restore(ObjectPtr obj);

private:
    friend class Object;
    ObjectPtr make(std::string_view itemClass) const;
    std::string where() const;

    Object& owner_;
    const CollectionDef& def_;
    std::vector<ObjectPtr> items_;
};

}  // namespace dts
