// While a modal dialog is open the page behind it keeps its place: the wheel, the keys and
// touch scroll only the dialog. Dialogs may overlap, so the page scrolls again once the
// last of them has closed.
import { useEffect } from "react";

let openDialogs = 0;

export function usePageScrollLock(): void {
  useEffect(() => {
    const root = document.documentElement;
    openDialogs += 1;
    root.style.overflow = "hidden";
    return () => {
      openDialogs -= 1;
      if (openDialogs === 0) root.style.overflow = "";
    };
  }, []);
}
