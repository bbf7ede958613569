import "./styles/app.css";
import { mount_front_end } from "./app/mount_front_end";

mount_front_end();
