/*
 * Keeps a form's stored properties as a list of a name plus two closures, bound over getters and
 * setters the form supplies. RestoreFormPlacement and SaveFormPlacement run through that list in
 * registration order inside one SettingsStore batch, using keyOf(name) as the key within this
 * section. The flags restored_ and savedSinceRestore_ connect the form's life-cycle calls:
 * formShowing restores only once, and formDestroying saves only after a restore that no later save
 * has covered. The typed Read and Write helpers go straight to the store in the same section.
 */
#include "FormStore.h"

#include <algorithm>

#include "ValueForms.h"
#include "platform/Log.h"

namespace qh::settings {

FormStore::FormStore(SettingsStore& store, std::string section, ListItemKeys itemKeys)
    : store_(store), section_(std::move(section)), itemKeys_(itemKeys) {}

// Every dot is replaced, so "Grid.Columns.Width" becomes "Grid_Columns_Width".
std::string FormStore::keyOf(const std::string& property) {
  std::string key = property;
  std::replace(key.begin(), key.end(), '.', '_');
  return key;
}

std::vector<std::string> FormStore::storedProperties() const {
  std::vector<std::string> names;
  for (const auto& p : properties_) names.push_back(p.name);
  return names;
}

void FormStore::addString(const std::string& property, std::function<std::string()> get,
                          std::function<void(const std::string&)> set) {
  // The getter is called only during a save. The setter is called only during a restore, and only
  // when the key is present, so a missing key leaves the form's value as it is.
  properties_.push_back(
      {property,
       [get](SettingsStore& s, const std::string& section, const std::string& key) {
         s.writeString(section, key, get());
       },
       [set](SettingsStore& s, const std::string& section, const std::string& key) {
         if (auto v = s.read(section, key)) set(*v);
       }});
}

void FormStore::addInteger(const std::string& property, std::function<int()> get,
                           std::function<void(int)> set) {
  properties_.push_back(
      {property,
       [get](SettingsStore& s, const std::string& section, const std::string& key) {
         s.writeInteger(section, key, get());
       },
       [set](SettingsStore& s, const std::string& section, const std::string& key) {
         if (auto v = s.read(section, key)) set(parseInteger(*v));
       }});
}

void FormStore::addBoolean(const std::string& property, std::function<bool()> get,
                           std::function<void(bool)> set) {
  properties_.push_back(
      {property,
       [get](SettingsStore& s, const std::string& section, const std::string& key) {
         s.writeBoolean(section, key, get());
       },
       [set](SettingsStore& s, const std::string& section, const std::string& key) {
         if (auto v = s.read(section, key)) set(parseBoolean(*v));
       }});
}

void FormStore::addEnumeration(const std::string& property, std::vector<std::string> identifiers,
                               std::function<int()> get, std::function<void(int)> set) {
  properties_.push_back(
      {property,
       [get, identifiers](SettingsStore& s, const std::string& section, const std::string& key) {
         // An index outside the identifier list writes nothing, so the key keeps whatever it held
         // before.
         const int index = get();
         if (index >= 0 && index < static_cast<int>(identifiers.size())) {
           s.writeString(section, key, identifiers[static_cast<std::size_t>(index)]);
         }
       },
       [set, identifiers](SettingsStore& s, const std::string& section, const std::string& key) {
         const auto v = s.read(section, key);
         if (!v) return;
         for (std::size_t i = 0; i < identifiers.size(); ++i) {
           // Names are compared without regard to ASCII case. With identifiers {"Left","Right"}, a
           // stored "right" calls set(1).
           if (sameName(identifiers[i], *v)) return set(static_cast<int>(i));
         }
         // A name that matches no identifier throws; RestoreFormPlacement catches and logs it, and
         // the property keeps its value.
         throw EConvertError("'" + *v + "' is not a valid value of " + key);
       }});
}

void FormStore::addStringList(const std::string& property, std::function<std::vector<std::string>()> get,
                              std::function<void(const std::vector<std::string>&)> set) {
  // The list style is copied into both closures, so each property reads and writes items with the
  // style the store had when the property was added.
  const ListItemKeys style = itemKeys_;
  properties_.push_back(
      {property,
       [get, style](SettingsStore& s, const std::string& section, const std::string& key) {
         s.writeStringList(section, key, get(), style);
       },
       [set, style](SettingsStore& s, const std::string& section, const std::string& key) {
         if (auto items = s.readStringList(section, key, style)) set(*items);
       }});
}

bool FormStore::RestoreFormPlacement() {
  log::LogMethod method("RestoreFormPlacement");
  bool applied = false;
  {
    // The batch reloads the file once at the start and, for a save, flushes all writes together
    // when it ends.
    SettingsStore::Batch batch(store_);
    int version = 0;
    try {
      // A missing key reads as 0, so a section that was never saved still runs the restore loop. A
      // value that does not convert is logged and also leaves the version at 0.
      version = store_.readInteger(section_, "FormVersion", 0);
    } catch (const EConvertError& e) {
      log::warning(section_ + ": " + e.what());
    }
    if (version >= 0) {
      for (const auto& p : properties_) {
        try {
          // A conversion error on one property is logged, and the loop goes on with the next
          // property.
          p.restore(store_, section_, keyOf(p.name));
        } catch (const EConvertError& e) {
          log::warning(section_ + "." + p.name + ": " + e.what());
        }
      }
      applied = true;
    }
  }
  // This is set even when a negative version skipped the properties, so formShowing does not
  // restore a second time.
  restored_ = true;
  savedSinceRestore_ = false;
  // The callback runs whether or not the properties were applied.
  if (onAfterRestore) onAfterRestore();
  return applied;
}

void FormStore::SaveFormPlacement() {
  log::LogMethod method("SaveFormPlacement");
  {
    SettingsStore::Batch batch(store_);
    // A save always writes version 0, which a later restore accepts.
    store_.writeInteger(section_, "FormVersion", 0);
    for (const auto& p : properties_) p.save(store_, section_, keyOf(p.name));
  }
  savedSinceRestore_ = true;
}

std::string FormStore::ReadString(const std::string& name, const std::string& fallback) {
  return store_.readString(section_, name, fallback);
}
int FormStore::ReadInteger(const std::string& name, int fallback) {
  return store_.readInteger(section_, name, fallback);
}
bool FormStore::ReadBoolean(const std::string& name, bool fallback) {
  return store_.readBoolean(section_, name, fallback);
}
QDateTime FormStore::ReadDateTime(const std::string& name, const QDateTime& fallback) {
  return store_.readDateTime(section_, name, fallback);
}
void FormStore::WriteString(const std::string& name, const std::string& value) {
  store_.writeString(section_, name, value);
}
void FormStore::DeleteKey(const std::string& name) { store_.remove(section_, name); }
void FormStore::WriteInteger(const std::string& name, int value) { store_.writeInteger(section_, name, value); }
void FormStore::WriteBoolean(const std::string& name, bool value) { store_.writeBoolean(section_, name, value); }
void FormStore::WriteDateTime(const std::string& name, const QDateTime& value) {
  store_.writeDateTime(section_, name, value);
}

void FormStore::formShowing() {
  if (!restored_) RestoreFormPlacement();
}

void FormStore::formClosed() { SaveFormPlacement(); }

void FormStore::formDestroying() {
  // A form that was never restored is not saved here, so its defaults never overwrite the stored
  // values.
  if (restored_ && !savedSinceRestore_) SaveFormPlacement();
}

}  // namespace qh::settings
