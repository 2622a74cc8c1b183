#pragma once

// What a form asks of the application object that runs it, so that the form
// needs no knowledge of the application: the application object installs
// itself here while it is the global one (vcl::Application).
namespace vcl {

class TCustomForm;

class TFormHost {
public:
  // Whether form is the application's main form.
  virtual bool IsMainForm(const TCustomForm* form) const = 0;
  // Ends the message loop (the main form has closed, the session ends).
  virtual void TerminateFromForm() = 0;
  // Minimises the whole application (the main form's minimise button).
  virtual void MinimizeFromForm() = 0;

protected:
  ~TFormHost() = default;
};

// The installed host, or nullptr while there is no application object.
TFormHost* FormHost();
void SetFormHost(TFormHost* host);

} // namespace vcl
