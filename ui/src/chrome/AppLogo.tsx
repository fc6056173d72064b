import clsx from "clsx";
import type { ImgHTMLAttributes } from "react";
// The same 44x44 letter mark as the tray icon; the build inlines it as a data URL.
import logo from "./logo.png";

export function AppLogo({ className, ...rest }: ImgHTMLAttributes<HTMLImageElement>) {
  return (
    <img
      src={logo}
      alt="P"
      draggable={false}
      {...rest}
      className={clsx("h-4 w-4 opacity-60 dark:invert", className)}
    />
  );
}
