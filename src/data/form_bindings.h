// The bindings of the eighteen forms' fields to the working records, the
// settings and the plain form values, and each screen's preset: both as the
// screen's table (data/screens.h) says.
#pragma once

#include "data/data_files.h"
#include "data/screens.h"
#include "data/session.h"
#include "data/settings.h"
#include "forms/bindings.h"

namespace inv::data {

class FormBindings : public forms::Bindings {
 public:
  FormBindings(DataFiles& files, Settings& settings, FormValues& values) : targets_{files, settings, values} {}

  forms::BoundItem bound_item(int screen, int field) override;
  void preset(int screen) override;

 private:
  FormTargets targets_;
};

}  // namespace inv::data
