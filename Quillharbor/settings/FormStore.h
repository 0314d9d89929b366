#pragma once
// The settings of one form: a section of the settings file and the list of
// the form's stored properties ("Control.Property", kept under the key
// "Control_Property"), restored and saved as a whole, plus single typed reads
// and writes in the same section. The form supplies how each property is got
// and set; the store knows nothing of widgets.

#include <functional>
#include <string>
#include <vector>

#include <QDateTime>

#include "SettingsStore.h"

namespace qh::settings {

class FormStore {
 public:
  FormStore(SettingsStore& store, std::string section, ListItemKeys itemKeys);

  // Stored properties, in the order a save writes them.
  void addString(const std::string& property, std::function<std::string()> get,
                 std::function<void(const std::string&)> set);
  void addInteger(const std::string& property, std::function<int()> get, std::function<void(int)> set);
  void addBoolean(const std::string& property, std::function<bool()> get, std::function<void(bool)> set);
  // Written and read as the identifier at the value's index in `identifiers`.
  void addEnumeration(const std::string& property, std::vector<std::string> identifiers,
                      std::function<int()> get, std::function<void(int)> set);
  void addStringList(const std::string& property, std::function<std::vector<std::string>()> get,
                     std::function<void(const std::vector<std::string>&)> set);

  std::vector<std::string> storedProperties() const;
  static std::string keyOf(const std::string& property);  // "A.B" -> "A_B"

  const std::string& section() const { return section_; }
  SettingsStore& store() { return store_; }

  // Applies every stored property when "FormVersion" is 0 or more; a missing
  // key keeps the property's value, so does one whose text does not convert.
  // Returns false when the version made it skip the properties.
  bool RestoreFormPlacement();
  // "FormVersion" 0, then every stored property, written as one batch.
  void SaveFormPlacement();

  std::function<void()> onAfterRestore;

  std::string ReadString(const std::string& name, const std::string& fallback);
  int ReadInteger(const std::string& name, int fallback);  // throws EConvertError
  bool ReadBoolean(const std::string& name, bool fallback);  // throws EConvertError
  QDateTime ReadDateTime(const std::string& name, const QDateTime& fallback);  // throws EConvertError
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteBoolean(const std::string& name, bool value);
  void WriteDateTime(const std::string& name, const QDateTime& value);
  void DeleteKey(const std::string& name);

  // The form's life: restore before the first showing, save at every close,
  // and save at destruction unless nothing was restored since the last save.
  void formShowing();
  void formClosed();
  void formDestroying();

 private:
  struct Property {
    std::string name;
    std::function<void(SettingsStore&, const std::string& section, const std::string& key)> save;
    std::function<void(SettingsStore&, const std::string& section, const std::string& key)> restore;
  };

  SettingsStore& store_;
  std::string section_;
  ListItemKeys itemKeys_;
  std::vector<Property> properties_;
  bool restored_ = false;
  bool savedSinceRestore_ = false;
};

}  // namespace qh::settings
