// The page's controls, in one list: each a button with its label and its hint (`title`,
// e.g. its key), each a text or a function of the page's state, its action, and when it is shown
// (`shown`) or usable (`enabled`); `more` puts it behind "More". A control added to the
// list is built, labelled, shown and hidden with the others: refresh() brings them all up
// to date with the page's state.
const text = (value) => (typeof value === 'function' ? value() : value);

export function buildControls({ bar, more }, list) {
  const built = list.map((control) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = control.id;
    button.addEventListener('click', () => control.act());
    (control.more ? more : bar).append(button);
    return { control, button };
  });
  const refresh = () => {
    for (const { control, button } of built) {
      button.textContent = text(control.label);
      if (control.title) button.title = text(control.title);
      button.hidden = control.shown ? !control.shown() : false;
      button.disabled = control.enabled ? !control.enabled() : false;
    }
  };
  refresh();
  return { refresh };
}
