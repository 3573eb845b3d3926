#include "model/object.h"

namespace dts {

namespace {

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

Object::Object(const ClassDef& cls) : cls_(&cls), className_(cls.name) {
    for (const auto& c : cls.collections) collections_.push_back(std::make_unique<Collection>(*this, c));
}

ObjectPtr Object::create(std::string_view className) {
    const ClassDef* cls = findClass(className);
    if (!cls) throw ModelError("cannot create an object of class " + quoted(className) + ": no such class");
    return std::make_shared<Object>(*cls);
}

std::string Object::describe() const {
    std::string out = className_;
    if (const Value* n = find("Name"); n && n->type == ValueType::Text) out += " " + quoted(n->text);
    return out;
}

void Object::put(std::string_view name, Value value) {
    std::string_view canonical = findProperty(*cls_, name);
    if (canonical.empty())
        throw ModelError("cannot set " + quoted(name) + " on " + describe() + ": the class has no such property");
    for (auto& p : properties_) {
        if (p.name == canonical) {
            p.value = std::move(value);
            return;
        }
    }
    properties_.push_back({std::string(canonical), std::move(value)});
}

const Value* Object::find(std::string_view name) const {
    for (const auto& p : properties_)
        if (equalNoCase(p.name, name)) return &p.value;
    return nullptr;
}

Value Object::get(std::string_view name) const {
    if (findProperty(*cls_, name).empty())
        throw ModelError("cannot read " + quoted(name) + " of " + describe() + ": the class has no such property");
    const Value* v = find(name);
    return v ? *v : Value{};
}

Collection& Object::collection(std::string_view name) {
    for (auto& c : collections_)
        if (equalNoCase(c->name(), name)) return *c;
    throw ModelError("cannot reach " + quoted(name) + " of " + describe() + ": the class has no such collection");
}

const Collection& Object::collection(std::string_view name) const {
    return const_cast<Object*>(this)->collection(name);
}

ObjectPtr Object::child(std::string_view name) const {
    std::string_view canonical = findChild(*cls_, name);
    if (canonical.empty())
        throw ModelError("cannot reach " + quoted(name) + " of " + describe() + ": the class has no such member");
    for (const auto& [n, obj] : children_)
        if (n == canonical) return obj;
    throw ModelError("cannot reach " + quoted(name) + " of " + describe() + ": it is not set");
}

void Object::setChild(std::string_view name, ObjectPtr obj) {
    std::string_view canonical = findChild(*cls_, name);
    if (canonical.empty())
        throw ModelError("cannot set " + quoted(name) + " on " + describe() + ": the class has no such member");
    for (auto& [n, o] : children_) {
        if (n == canonical) {
            o = std::move(obj);
            return;
        }
    }
    children_.emplace_back(std::string(canonical), std::move(obj));
}

void Object::UnInitialize() {
    for (auto& c : collections_) {
        for (auto& item : c->items_) item->UnInitialize();
        c->items_.clear();
    }
    for (auto& [n, o] : children_)
        if (o) o->UnInitialize();
    children_.clear();
}

// ---------------------------------------------------------------------------

std::string Collection::where() const { return quoted(def_.name) + " of " + owner_.describe(); }

ObjectPtr Collection::make(std::string_view itemClass) const {
    auto obj = Object::create(itemClass);
    obj->origin_ = this;
    return obj;
}

ObjectPtr Collection::New() {
    if (def_.newKind != NewKind::None)
        throw ModelError("New on " + where() + " failed: it takes " +
                         (def_.newKind == NewKind::NameOrdinal ? "a name and an ordinal" : "an argument"));
    return make(def_.itemClass);
}

ObjectPtr Collection::New(std::string_view arg) {
    switch (def_.newKind) {
    case NewKind::Name: {
        auto obj = make(def_.itemClass);
        obj->put("Name", Value::Text(std::string(arg)));
        return obj;
    }
    case NewKind::StepName: {
        auto obj = make(def_.itemClass);
        obj->put("StepName", Value::Text(std::string(arg)));
        return obj;
    }
    case NewKind::Provider: {
        auto obj = make(def_.itemClass);
        if (findOleDbProperty(arg, "Data Source").empty())
            throw ModelError("New on " + where() + " failed: provider " + quoted(arg) + " is not known");
        obj->put("ProviderID", Value::Text(std::string(arg)));
        return obj;
    }
    case NewKind::ProgId: {
        if (!isTransformProgId(arg))
            throw ModelError("New on " + where() + " failed: transformation " + quoted(arg) + " is not registered");
        auto obj = make(def_.itemClass);
        obj->put("TransformServerID", Value::Text(std::string(arg)));
        return obj;
    }
    case NewKind::TaskClass: {
        if (!isTaskClass(arg))
            throw ModelError("New on " + where() + " failed: task class " + quoted(arg) + " is not known");
        auto obj = make(def_.itemClass);
        auto custom = Object::create(arg);
        obj->setChild("CustomTask", custom);
        return obj;
    }
    case NewKind::None:
    case NewKind::NameOrdinal: break;
    }
    throw ModelError("New on " + where() + " failed: wrong number of arguments");
}

ObjectPtr Collection::New(std::string_view name, std::int32_t ordinal) {
    if (def_.newKind != NewKind::NameOrdinal)
        throw ModelError("New on " + where() + " failed: wrong number of arguments");
    auto obj = make(def_.itemClass);
    obj->put("Name", Value::Text(std::string(name)));
    obj->put("Ordinal", Value::I4(ordinal));
    return obj;
}

void Collection::Add(const ObjectPtr& obj) {
    if (!obj) throw ModelError("Add on " + where() + " failed: no object given");
    if (obj->className() != def_.itemClass || obj->origin_ != this)
        throw ModelError("Add on " + where() + " failed: " + obj->describe() +
                         " was not made by this collection's New");
    if (obj->added_) throw ModelError("Add on " + where() + " failed: " + obj->describe() + " was added already");
    if (def_.newKind == NewKind::Name || def_.newKind == NewKind::NameOrdinal) {
        const Value* n = obj->find("Name");
        if (n && find(n->asText()))
            throw ModelError("Add on " + where() + " failed: an item named " + quoted(n->asText()) +
                             " exists already");
    }
    obj->added_ = true;
    items_.push_back(obj);
}

ObjectPtr Collection::find(std::string_view name) const {
    for (const auto& item : items_) {
        const Value* n = item->find("Name");
        if (n && equalNoCase(n->asText(), name)) return item;
    }
    return nullptr;
}

ObjectPtr Collection::Item(std::string_view name) {
    if (auto hit = find(name)) return hit;
    if (def_.itemCreatesMember) {
        std::string_view canonical;
        if (owner_.className() == "Connection")
            canonical = findOleDbProperty(owner_.get("ProviderID").asText(), name);
        else
            canonical = findTransformServerProperty(owner_.get("TransformServerID").asText(), name);
        if (canonical.empty())
            throw ModelError("Item on " + where() + " failed: no property named " + quoted(name));
        auto obj = make(def_.itemClass);
        obj->put("Name", Value::Text(std::string(canonical)));
        obj->added_ = true;
        items_.push_back(obj);
        return obj;
    }
    throw ModelError("Item on " + where() + " failed: no item named " + quoted(name));
}

void Collection::restore(ObjectPtr obj) {
    obj->origin_ = this;
    obj->added_ = true;
    items_.push_back(std::move(obj));
}

}  // namespace dts
