#pragma once
// Managed state: values registered once at start and found by their type.
//
// Registering a type twice is fatal. `get<T>()` of a type never registered is
// fatal too; `try_get<T>()` tolerates absence (it answers null).
#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "base/fatal.hpp"

namespace penwick::runtime {

// The full, demangled name of a type, as fatal messages name it.
std::string type_name(const std::type_info& type);

template <class T>
std::string type_name() {
    return type_name(typeid(T));
}

class StateRegistry {
public:
    template <class T>
    std::shared_ptr<T> manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)), value);
        if (!inserted) fatal("state for type '" + type_name<T>() + "' is already being managed");
        order_.push_back(type_name<T>());
        return value;
    }

    template <class T, class... Args>
    std::shared_ptr<T> emplace(Args&&... args) {
        return manage(std::make_shared<T>(std::forward<Args>(args)...));
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

    template <class T>
    T& get() const {
        auto value = try_get<T>();
        if (!value) fatal("state not managed for type '" + type_name<T>() + "'");
        return *value;
    }

    template <class T>
    std::shared_ptr<T> get_shared() const {
        auto value = try_get<T>();
        if (!value) fatal("state not managed for type '" + type_name<T>() + "'");
        return value;
    }

    // The registered type names, in registration order.
    std::vector<std::string> registration_order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
    std::vector<std::string> order_;
};

}  // namespace penwick::runtime
